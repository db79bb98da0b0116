// Run in the shipped program's page by the ready probe (see bridge.sh): the
// version command through the bridge beside a bare scheme request whose
// answer is the same JSON text, both from the page and read the same way.
// The page's clock ticks in whole milliseconds, so one round trip is timed
// as a block of BLOCK of them in a row; bridge and bare blocks take turns,
// so both see the same machine.
const BLOCK = 10;
const BLOCKS = 100;
const BURST = 1000;
const BURSTS = 11;
const version = () => __HOST__.app.getVersion();
// The same request the bridge makes: a POST of an empty arguments object
// with a header of the key's length beside the content type.
const bare = async () => {
  const answer = await fetch('kestova-probe://echo.localhost/%221.0.0%22', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'Kestova-Bridge-Key': '0'.repeat(64) },
    body: '{}',
  });
  return answer.json();
};
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
let wrong = 0;
const check = (value) => { if (value !== '1.0.0') wrong += 1; };
const inRow = async (call) => {
  const began = performance.now();
  for (let i = 0; i < BLOCK; i += 1) check(await call());
  return (performance.now() - began) / BLOCK;
};
const atOnce = async (call) => {
  const began = performance.now();
  (await Promise.all(Array.from({ length: BURST }, call))).forEach(check);
  return performance.now() - began;
};
// Not counted: the first calls of each warm both roads up.
await inRow(version);
await inRow(bare);
const trip = { bridge: [], bare: [] };
for (let i = 0; i < BLOCKS; i += 1) {
  trip.bridge.push(await inRow(version));
  trip.bare.push(await inRow(bare));
}
const burst = { bridge: [], bare: [] };
for (let i = 0; i < BURSTS; i += 1) {
  burst.bridge.push(await atOnce(version));
  burst.bare.push(await atOnce(bare));
}
return {
  block: BLOCK, blocks: BLOCKS, burstSize: BURST, bursts: BURSTS, wrong,
  trip: { bridge: median(trip.bridge), bare: median(trip.bare), all: trip },
  burst: { bridge: median(burst.bridge), bare: median(burst.bare), all: burst },
};
