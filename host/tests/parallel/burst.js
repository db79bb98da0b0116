// Run in the page by the ready probe once the page is ready: 1,000
// requests for the page's own files at once, each answer held against the
// one the same file got alone.
// The root and every file the markup names on its own origin.
const named = [...document.querySelectorAll('[src], link[href]')]
  .map((el) => new URL(el.getAttribute('src') ?? el.getAttribute('href'), location.href))
  .filter((url) => url.origin === location.origin && url.protocol === location.protocol)
  .map((url) => url.href);
const urls = [...new Set([new URL('/', location.href).href, ...named])];
const bodies = async (list) => Promise.all(list.map(async (url) => {
  const answer = await fetch(url, { cache: 'no-store' });
  return { status: answer.status, bytes: new Uint8Array(await answer.arrayBuffer()) };
}));
const alone = await bodies(urls);
const picks = Array.from({ length: 1000 }, (_, i) => i % urls.length);
const burst = await bodies(picks.map((k, i) => `${urls[k]}${urls[k].includes('?') ? '&' : '?'}burst=${i}`));
let same = 0;
burst.forEach((got, i) => {
  const want = alone[picks[i]];
  if (got.status === want.status && got.bytes.length === want.bytes.length && got.bytes.every((b, j) => b === want.bytes[j])) same += 1;
});
return { files: urls.length, requests: burst.length, same };
