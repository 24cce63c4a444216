import { describe, expect, test } from 'vitest';
import { createPageState, createProgressJobs, showFailure } from '../../src/composables/page-state.js';

describe('progress jobs', () => {
  test('only the newest job moves the bar; a forgotten job and stray payloads move nothing', () => {
    const state = createPageState();
    const first = state.jobs.start('inspect');
    const second = state.jobs.start('install');
    expect([first, second]).toEqual(['inspect-1', 'install-2']);

    state.jobs.follow({ job: first, phase: 'scanning', completed: 1, total: 2 });
    expect(state.progress.value).toEqual({ phase: '', completed: 0, total: 0 });
    state.jobs.follow({ job: second, phase: 'copying', completed: 3, total: 9 });
    expect(state.progress.value).toEqual({ job: second, phase: 'copying', completed: 3, total: 9 });

    for (const stray of [null, 'copying', 7, { phase: 'no job', completed: 1, total: 1 }]) state.jobs.follow(stray);
    expect(state.progress.value.phase).toBe('copying');

    state.jobs.forget();
    state.jobs.follow({ job: second, phase: 'late', completed: 9, total: 9 });
    expect(state.progress.value.phase).toBe('copying');
  });

  test('tokens count on across kinds and never repeat', () => {
    const jobs = createProgressJobs({ value: null });
    const tokens = ['inspect', 'inspect', 'uninstall', 'inspect'].map((kind) => jobs.start(kind));
    expect(tokens).toEqual(['inspect-1', 'inspect-2', 'uninstall-3', 'inspect-4']);
  });
});

describe('a refusal on the page', () => {
  test.each([
    ['Папка игры защищена от изменений. Для установки нужны права администратора', true],
    ['Для проверки папки игры нужны права администратора', true],
    ['Нет прав на изменение папки игры. Выберите другую папку или разрешите своей учетной записи запись в нее', false],
    ['Игра запущена', false],
  ])('%s asks for the restart: %s', (text, restart) => {
    const state = createPageState();
    state.elevationNeeded.value = !restart;
    showFailure(state, text);
    expect(state.errorText.value).toBe(text);
    expect(state.elevationNeeded.value).toBe(restart);
  });
});

describe('the package decides', () => {
  test.each([
    [null, false, []],
    [{ mode: 'install', genders: ['masculine', 'feminine'] }, false, ['masculine', 'feminine']],
    [{ mode: 'uninstall' }, true, []],
  ])('%j: removal only %s, genders %j', (info, removalOnly, genders) => {
    const state = createPageState();
    state.packageInfo.value = info;
    expect(state.removalOnly.value).toBe(removalOnly);
    expect(state.genders.value).toEqual(genders);
  });
});
