// The page's canvas in the window: its size (full or compact) and scale,
// the banner title fitted to its block, and the title bar that moves the
// window.
import { computed, nextTick, ref, watch } from 'vue';
import { startDragging } from '../bridge.js';
import { canvasScale, compactSize, fullSize, isCompactLayout, splitTitle, titleFitting } from '../rules.js';

// `forcedCompact` comes from the page's address; `titleElement` is the
// banner's heading.
export function usePageLayout(state, { forcedCompact, titleElement }) {
  const viewport = ref({ w: window.innerWidth, h: window.innerHeight });
  const titleFontSize = ref(60);
  let fitSeq = 0;

  const isCompact = computed(() => isCompactLayout(viewport.value, forcedCompact));
  const baseSize = computed(() => (isCompact.value ? compactSize : fullSize));
  const scale = computed(() => canvasScale(viewport.value, baseSize.value));
  const canvasStyle = computed(() => ({
    width: `${baseSize.value.width}px`,
    height: `${baseSize.value.height}px`,
    transform: `scale(${scale.value})`,
    transformOrigin: '0 0',
  }));
  const titleParts = computed(() => splitTitle(state.packageInfo.value?.title));

  // Shrinks the banner title from the largest size down to 12 px until the
  // title block holds it within its width and height.
  async function fitTitle() {
    fitSeq += 1;
    const seq = fitSeq;
    await nextTick();
    // Laying the page out starts loading the faces it uses; then wait for them.
    void document.body.offsetHeight;
    if (document.fonts?.ready) await document.fonts.ready;
    if (seq !== fitSeq) return;
    const title = titleElement.value;
    if (!title) return;
    const block = title.closest('.game-title') ?? title.parentElement;
    const series = block.querySelector('.series');
    const fit = titleFitting(isCompact.value);
    // A word is never cut while a smaller size could still hold it whole;
    // only when 12 px is too large does the main line break anywhere.
    title.style.overflowWrap = 'normal';
    for (let s = fit.maxSize; s >= fit.minSize; s -= 1) {
      title.style.fontSize = `${s}px`;
      title.style.lineHeight = `${fit.lineHeight(s)}px`;
      if (series) {
        series.style.fontSize = `${fit.seriesSize(s)}px`;
        series.style.lineHeight = `${fit.seriesLineHeight(s)}px`;
      }
      const seriesFits = !series || series.scrollWidth <= series.clientWidth;
      if (seriesFits && block.scrollWidth <= block.clientWidth && block.scrollHeight <= fit.maxHeight) {
        titleFontSize.value = s;
        return;
      }
    }
    title.style.overflowWrap = 'anywhere';
    titleFontSize.value = fit.minSize;
  }

  watch([isCompact, titleParts], () => {
    fitTitle();
  });

  // The title bar moves the window; its buttons keep their own clicks.
  function onTitleBarPress(event) {
    if (event.button !== 0) return;
    if (event.target instanceof Element && event.target.closest('button')) return;
    startDragging().catch(() => {});
  }

  function onResize() {
    viewport.value = { w: window.innerWidth, h: window.innerHeight };
  }

  function attach() {
    window.addEventListener('resize', onResize);
  }

  function dispose() {
    window.removeEventListener('resize', onResize);
  }

  return {
    viewport,
    isCompact,
    baseSize,
    scale,
    canvasStyle,
    titleParts,
    titleFontSize,
    fitTitle,
    onTitleBarPress,
    attach,
    dispose,
  };
}
