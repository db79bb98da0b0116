// A stand-in for window.localStorage in unit tests: holds texts, records
// every write, and can be told to fail reads, every write, or only the
// write of one key or the Nth write attempt (counted from 1, removals not
// counted). With a `quota`, a write that would make the keys and texts
// longer than that many characters in all is refused, as a full storage does.
export function fakeStorage(entries = {}, { failRead = false, failWrite = false, failKey = null, failWriteAt = 0, quota = Infinity } = {}) {
  const data = new Map(Object.entries(entries));
  const writes = [];
  let attempts = 0;
  const used = () => [...data].reduce((n, [k, v]) => n + k.length + v.length, 0);
  return {
    writes,
    data,
    getItem(key) {
      if (failRead) throw new Error('SecurityError: storage is switched off');
      return data.has(key) ? data.get(key) : null;
    },
    setItem(key, value) {
      attempts += 1;
      if (failWrite || key === failKey || attempts === failWriteAt) throw new Error('QuotaExceededError');
      const old = data.has(key) ? key.length + data.get(key).length : 0;
      if (used() - old + key.length + String(value).length > quota) throw new Error('QuotaExceededError');
      writes.push([key, value]);
      data.set(key, String(value));
    },
    removeItem(key) {
      data.delete(key);
    },
  };
}
