// The capture run's sample state: the folder it shows and the wait for every
// picture before the shell takes the screenshot.

// Characters a Windows folder name cannot hold, and control characters.
const forbiddenRun = /[<>:"/\\|?*\u0000-\u001f]+/g;

export const sampleSteamCommon = 'C:\\Program Files (x86)\\Steam\\steamapps\\common\\';

// The title as a folder name: forbidden runs become one space, white space
// is collapsed, and trailing dots and spaces go.
export function cleanFolderTitle(title) {
  const text = typeof title === 'string' ? title : '';
  return text
    .replace(forbiddenRun, ' ')
    .trim()
    .replace(/\s+/g, ' ')
    .replace(/[. ]+$/, '');
}

// The sample Steam folder of a title; "Game" when nothing of it is left.
export function sampleGameFolder(title) {
  const name = cleanFolderTitle(title);
  return sampleSteamCommon + (name === '' ? 'Game' : name);
}

function pictureName(image) {
  const src = image.getAttribute('src') ?? '';
  if (src.startsWith('data:')) return image.className || 'картинка пакета';
  return src.split('/').pop() || image.className || 'картинка';
}

// Resolves once every picture of `root` has decoded; rejects with a text
// naming the first one that cannot be shown.
export async function picturesDecoded(root) {
  const images = [...root.querySelectorAll('img')];
  await Promise.all(
    images.map((image) =>
      (typeof image.decode === 'function' ? image.decode() : Promise.resolve()).catch(() => {
        throw `Не удалось показать картинку ${pictureName(image)}`;
      }),
    ),
  );
}
