// A stand-in for window.localStorage in unit tests: holds texts, records
// every write, and can be told to fail reads, every write, or only the
// write of one key or the Nth write attempt (counted from 1, removals not counted).
export function fakeStorage(entries = {}, { failRead = false, failWrite = false, failKey = null, failWriteAt = 0 } = {}) {
  const data = new Map(Object.entries(entries));
  const writes = [];
  let attempts = 0;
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
      writes.push([key, value]);
      data.set(key, String(value));
    },
    removeItem(key) {
      data.delete(key);
    },
  };
}
