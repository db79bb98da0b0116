// A stand-in for window.localStorage in unit tests: holds texts, records
// every write, and can be told to fail reads or writes.
export function fakeStorage(entries = {}, { failRead = false, failWrite = false } = {}) {
  const data = new Map(Object.entries(entries));
  const writes = [];
  return {
    writes,
    data,
    getItem(key) {
      if (failRead) throw new Error('SecurityError: storage is switched off');
      return data.has(key) ? data.get(key) : null;
    },
    setItem(key, value) {
      if (failWrite) throw new Error('QuotaExceededError');
      writes.push([key, value]);
      data.set(key, String(value));
    },
    removeItem(key) {
      data.delete(key);
    },
  };
}
