// In Debian's chromium: processBuffer, and MurmelixNode in an OfflineAudioContext, give the native host's bits for every render case.
import assert from "node:assert/strict";
import path from "node:path";
import test from "node:test";
import { serve } from "../../web/serve.mjs";
import { kCases, renderWithHost } from "./cases.mjs";
import { importPackage, kWebRoot, launchChromium, tempFolder } from "./support.mjs";

const murmelix = await importPackage();

test("offline renders in the page equal the native host bit for bit", async (t) => {
  const folder = tempFolder(t);
  const { inputs, outputs } = renderWithHost(folder, murmelix);
  const { server, url } = await serve({ "/": kWebRoot, "/fixtures/": folder, "/test/": path.join(import.meta.dirname, "pages") });
  t.after(() => server.close());
  const browser = await launchChromium();
  t.after(() => browser.close());
  const page = await browser.newPage();
  await page.goto(`${url}/test/`);

  const cases = kCases.map((testCase, i) => ({
    ...testCase,
    inputUrl: `/fixtures/${path.basename(inputs[testCase.input])}`,
    expectedUrl: `/fixtures/${path.basename(outputs[i])}`,
  }));
  const results = await page.evaluate(async (cases) => {
    const { processBuffer, MurmelixNode, decodeWav } = await import("/murmelix/murmelix.js");
    const { fetchWav, bitDifferences } = await import("/test/compare.js");
    const results = [];
    for (const testCase of cases) {
      const bytes = await (await fetch(testCase.inputUrl)).arrayBuffer();
      const expected = (await fetchWav(testCase.expectedUrl)).channels;
      const { sampleRate, channels } = decodeWav(bytes);
      const decoded = new AudioBuffer({ length: channels[0].length, numberOfChannels: channels.length, sampleRate });
      channels.forEach((channel, c) => decoded.copyToChannel(channel, c));
      const fromBuffer = bitDifferences(await processBuffer(decoded, undefined, testCase), expected);
      // The browser's own decoder reads float files exactly (16-bit ones it
      // scales by 1/32767, the host by 1/32768).
      let fromDecoder = null;
      if (new DataView(bytes).getUint16(20, true) === 3) {
        const ownDecoded = await new OfflineAudioContext(1, 1, sampleRate).decodeAudioData(bytes.slice(0));
        fromDecoder = bitDifferences(await processBuffer(ownDecoded, undefined, testCase), expected);
      }
      const fromChannels = bitDifferences(await processBuffer(channels, sampleRate, testCase), expected);

      // The worklet, quantum by quantum, in an offline context.
      const frames = expected[0].length;
      const context = new OfflineAudioContext(2, frames, sampleRate);
      const node = await MurmelixNode.create(context, testCase);
      const source = new AudioBufferSourceNode(context, { buffer: decoded });
      source.connect(node).connect(context.destination);
      source.start(0);
      const rendered = await context.startRendering();
      const fromWorklet = bitDifferences([rendered.getChannelData(0), rendered.getChannelData(1)], expected);
      results.push({ name: testCase.name, fromBuffer, fromDecoder, fromChannels, fromWorklet });
    }
    return results;
  }, cases);

  for (const result of results) {
    await t.test(result.name, () => {
      const failures = ["fromBuffer", "fromDecoder", "fromChannels", "fromWorklet"]
        .filter((way) => result[way] && result[way].count !== 0)
        .map((way) => `${way}: ${result[way].count} samples differ; first ${result[way].first}`);
      assert.deepEqual(failures, []);
    });
  }
});
