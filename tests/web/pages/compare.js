// In the page: fetch a float WAV the host wrote and count the samples whose bits differ from channels rendered here.
import { decodeWav } from "/murmelix/murmelix.js";
export { bitDifferences } from "./bit_differences.mjs";

export async function fetchWav(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`);
  return decodeWav(await response.arrayBuffer());
}
