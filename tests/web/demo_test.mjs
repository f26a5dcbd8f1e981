// The demo page in Debian's chromium: start the microphone, move a control, pick a preset, drop a file and download it, and the errors in words.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import test from "node:test";
import { serve } from "../../web/serve.mjs";
import { kSpeech } from "./cases.mjs";
import { bitDifferences, importPackage, kWebRoot, launchChromium, tempFolder } from "./support.mjs";

const murmelix = await importPackage();

async function openDemo(t, options) {
  const { server, url } = await serve({ "/": kWebRoot });
  t.after(() => server.close());
  const browser = await launchChromium(options);
  t.after(() => browser.close());
  const page = await browser.newPage({ acceptDownloads: true, viewport: { width: 1000, height: 900 } });
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  await page.goto(`${url}/demo/`);
  await page.waitForSelector("#controls input[type=range]");
  return { page, problems, url };
}

const level = async (page, side) => Number(await page.locator(`#${side}-meter`).getAttribute("value") ?? await page.$eval(`#${side}-meter`, (m) => m.value));

test("the demo scrambles the microphone live, takes controls and presets, and scrambles a dropped file for download", async (t) => {
  const { page, problems } = await openDemo(t, { microphoneWav: kSpeech });

  // Every parameter is a labelled control with its unit and range.
  for (const param of murmelix.params) {
    const label = await page.locator(`label[for=param-${param.id}]`).textContent();
    assert.equal(label, param.unit ? `${param.label} (${param.unit})` : param.label);
    assert.equal(Number(await page.getAttribute(`#param-${param.id}`, "min")), param.min);
    assert.equal(Number(await page.getAttribute(`#param-${param.id}`, "max")), param.max);
    assert.match(await page.locator(`#param-${param.id}-range`).textContent(), new RegExp(`^${param.min} to ${param.max}${param.unit ? " " + param.unit : ""}, default `));
  }
  const menu = await page.locator("#preset option").allTextContents();
  assert.deepEqual(menu, [
    `Defaults (${murmelix.defaultsIntelligibility.reading}, STOI ${murmelix.defaultsIntelligibility.speechStoi.toFixed(2)})`,
    ...murmelix.presets.map((p) => `${p.label} (${p.intelligibility.reading}, STOI ${p.intelligibility.speechStoi.toFixed(2)})`),
    "Custom",
  ]);

  await page.click("#start");
  await page.waitForFunction(() => document.getElementById("status").textContent.startsWith("Running"));
  await page.waitForFunction(() => document.getElementById("input-meter").value > -40 && document.getElementById("output-meter").value > -40);

  // A control reaches the running node; a preset sets every control and the node.
  await page.locator("#param-grainSizeMs-value").fill("250");
  await page.locator("#param-grainSizeMs-value").dispatchEvent("change");
  assert.equal(await page.evaluate(() => window.murmelixDemo.node.get("grainSizeMs")), 250);
  assert.equal(await page.inputValue("#preset"), "custom");
  await page.selectOption("#preset", "privacy");
  const privacy = murmelix.presets.find((p) => p.id === "privacy").values;
  assert.deepEqual(await page.evaluate(() => window.murmelixDemo.node.getParams()), Object.fromEntries(Object.entries(privacy).map(([k, v]) => [k, Math.fround(v)])));
  assert.equal(Number(await page.inputValue("#param-scrambleDepthMs")), privacy.scrambleDepthMs);
  assert.match(await page.locator("#preset-description").textContent(), /unintelligible/);

  await page.check("#bypass");
  assert.match(await page.locator("#status").textContent(), /bypassed/);
  await page.uncheck("#bypass");

  // A dropped file, scrambled with the settings shown, downloaded: the offline render's bits.
  const bytes = readFileSync(kSpeech);
  const transfer = await page.evaluateHandle((data) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], "speech.wav", { type: "audio/wav" }));
    return transfer;
  }, Array.from(bytes));
  await page.dispatchEvent("#drop", "drop", { dataTransfer: transfer });
  await page.waitForSelector("#download:not([hidden])");
  assert.match(await page.locator("#file-status").textContent(), /^speech\.wav: 8\.3 s at 44100 Hz, scrambled in /);
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download")]);
  assert.equal(download.suggestedFilename(), "speech-scrambled.wav");
  const saved = path.join(tempFolder(t), "download.wav");
  await download.saveAs(saved);
  const input = murmelix.decodeWav(bytes);
  const expected = await murmelix.processBuffer(input.channels, input.sampleRate, { preset: "privacy" });
  const differences = bitDifferences(murmelix.decodeWav(readFileSync(saved)).channels, expected);
  assert.equal(differences.count, 0, `the download differs in ${differences.count} samples; first ${differences.first}`);

  await page.screenshot({ path: path.join(kWebRoot, "demo-screenshot.png"), fullPage: true });
  await page.click("#stop");
  assert.equal(await page.locator("#status").textContent(), "Stopped.");
  assert.equal(await page.isHidden("#error"), true);
  assert.deepEqual(problems, []);
});

test("the demo says in words what went wrong", async (t) => {
  await t.test("a refused microphone", async (t) => {
    const { page } = await openDemo(t, { denyMicrophone: true });
    await page.click("#start");
    await page.waitForSelector("#error:not([hidden])");
    assert.match(await page.locator("#error").textContent(), /^The microphone was refused\. Allow it for this page/);
    assert.equal(await page.isEnabled("#start"), true);
  });
  await t.test("a file that cannot be decoded", async (t) => {
    const { page } = await openDemo(t);
    await page.setInputFiles("#file-input", { name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("not a recording") });
    await page.waitForSelector("#error:not([hidden])");
    assert.equal(await page.locator("#error").textContent(), "notes.txt cannot be decoded: it is not a recording this browser can read.");
  });
  await t.test("a page opened from a file", async (t) => {
    const browser = await launchChromium();
    t.after(() => browser.close());
    const page = await browser.newPage();
    await page.goto(`file://${path.join(kWebRoot, "demo", "index.html")}`);
    await page.waitForSelector("#error:not([hidden])");
    assert.match(await page.locator("#error").textContent(), /^Opened from a file, this page cannot load its modules/);
  });
});
