// How many samples of two channel sets differ in their bits, and where the first is: for node and the page alike.
export function bitDifferences(actual, expected) {
  if (actual.length !== expected.length) return { count: Infinity, first: `${actual.length} channels, not ${expected.length}` };
  let count = 0;
  let first = null;
  for (let c = 0; c < actual.length; ++c) {
    if (actual[c].length !== expected[c].length) return { count: Infinity, first: `${actual[c].length} frames, not ${expected[c].length}` };
    const a = new Uint32Array(actual[c].buffer, actual[c].byteOffset, actual[c].length);
    const b = new Uint32Array(expected[c].buffer, expected[c].byteOffset, expected[c].length);
    for (let i = 0; i < a.length; ++i) {
      if (a[i] !== b[i] && count++ === 0) first = `channel ${c}, frame ${i}: ${actual[c][i]} for ${expected[c][i]}`;
    }
  }
  return { count, first };
}
