// Opens a tervolk-export .html page in headless Chromium, offline, and
// drives it through the DevTools protocol on a pipe (fds 3 and 4, no port):
//
//   node page-browser.mjs CHROMIUM PAGE.html OUT_DIR WIDTH HEIGHT still|interact
//
// still:    OUT_DIR/still.png, the page's #still view.
// interact: the page as a user opens it: home.png at first, orbit.png after
//           a drag, key.png after the C key, moved.png after a second drag
//           and a wheel turn, button.png after a click on the button, and
//           resized.json with the canvas and the page's size after the
//           window changes size.
// Both write OUT_DIR/report.json: every request the browser saw other than
// the page's own file, every console message of level error, every
// uncaught exception and every error the log reports, and whether the page
// drew ("drawn") or gave up ("failed").
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [chromium, pagePath, outDir, widthText, heightText, mode] = process.argv.slice(2);
const width = Number(widthText), height = Number(heightText);
const pageUrl = pathToFileURL(resolve(pagePath)).href;
const profile = mkdtempSync(join(tmpdir(), "tervolk-chromium-"));

const flags = [
  "--headless", "--remote-debugging-pipe", `--user-data-dir=${profile}`,
  "--enable-unsafe-swiftshader", "--use-angle=swiftshader", "--use-gl=angle",
  // Offline: no host resolves, and nothing of Chromium's own calls home.
  "--host-resolver-rules=MAP * ~NOTFOUND",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  "--no-first-run", "--no-default-browser-check", "--hide-scrollbars", "--mute-audio",
  `--window-size=${width},${height}`, "about:blank",
];
// Chromium's sandbox refuses to start as root (the tests run as root in CI).
if (process.getuid && process.getuid() === 0) flags.unshift("--no-sandbox");

// In a process group of its own, so that its helpers end with it.
const browser = spawn(chromium, flags, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"], detached: true });
let browserErrors = "";
browser.stderr.on("data", (chunk) => { browserErrors += chunk; });
const toBrowser = browser.stdio[3], fromBrowser = browser.stdio[4];

let nextId = 1;
const waiting = new Map();
const report = { requests: [], errors: [], view: "", browser: "" };
let pending = "";
fromBrowser.on("data", (chunk) => {
  pending += chunk.toString("utf8");
  let end;
  while ((end = pending.indexOf("\0")) >= 0) {
    const message = JSON.parse(pending.slice(0, end));
    pending = pending.slice(end + 1);
    if (message.id !== undefined && waiting.has(message.id)) {
      const { resolve: done, reject } = waiting.get(message.id);
      waiting.delete(message.id);
      if (message.error) reject(new Error(JSON.stringify(message.error))); else done(message.result);
    } else if (message.method) {
      observe(message.method, message.params);
    }
  }
});

function observe(method, params) {
  if (method === "Network.requestWillBeSent") {
    const url = params.request.url;
    if (url.split("#")[0] !== pageUrl && url !== "about:blank") report.requests.push(url);
  } else if (method === "Runtime.consoleAPICalled" && (params.type === "error" || params.type === "assert")) {
    report.errors.push("console." + params.type + ": " + params.args.map((a) => a.value ?? a.description).join(" "));
  } else if (method === "Runtime.exceptionThrown") {
    const details = params.exceptionDetails;
    report.errors.push("exception: " + (details.exception?.description ?? details.text));
  } else if (method === "Log.entryAdded" && params.entry.level === "error") {
    report.errors.push("log: " + params.entry.source + ": " + params.entry.text + " " + (params.entry.url ?? ""));
  }
}

let session;
function send(method, params = {}, inSession = true) {
  const id = nextId++;
  const message = { id, method, params };
  if (inSession) message.sessionId = session;
  toBrowser.write(JSON.stringify(message) + "\0");
  return new Promise((done, reject) => waiting.set(id, { resolve: done, reject }));
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function evaluate(expression) {
  const result = await send("Runtime.evaluate", { expression, returnByValue: true });
  return result.result.value;
}

// Waits for the page to say it drew or failed, then for two frames more so
// that the screenshot holds the drawing.
async function open(url) {
  await send("Page.navigate", { url: "about:blank" });
  await sleep(100);
  await send("Page.navigate", { url });
  for (let tries = 0; tries < 600; ++tries) {
    report.view = await evaluate("document.body ? document.body.dataset.view || '' : ''");
    if (report.view) break;
    await sleep(100);
  }
  await evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))");
}

async function screenshot(name) {
  const shot = await send("Page.captureScreenshot", { format: "png" });
  writeFileSync(join(outDir, name), Buffer.from(shot.data, "base64"));
}

async function drag(fromX, fromY, toX, toY, button = "left") {
  const buttons = button === "left" ? 1 : 2;
  await send("Input.dispatchMouseEvent", { type: "mouseMoved", x: fromX, y: fromY });
  await send("Input.dispatchMouseEvent", { type: "mousePressed", x: fromX, y: fromY, button, buttons, clickCount: 1 });
  for (let step = 1; step <= 10; ++step) {
    const x = fromX + (toX - fromX) * step / 10, y = fromY + (toY - fromY) * step / 10;
    await send("Input.dispatchMouseEvent", { type: "mouseMoved", x, y, button, buttons });
  }
  await send("Input.dispatchMouseEvent", { type: "mouseReleased", x: toX, y: toY, button, buttons: 0, clickCount: 1 });
}

async function settle() {
  await evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))");
}

async function main() {
  const { targetInfos } = await send("Target.getTargets", {}, false);
  const target = targetInfos.find((t) => t.type === "page");
  ({ sessionId: session } = await send("Target.attachToTarget", { targetId: target.targetId, flatten: true }, false));
  for (const domain of ["Network", "Runtime", "Log", "Page"]) await send(domain + ".enable");
  await send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: false });
  if (mode === "still") {
    await open(pageUrl + "#still");
    await screenshot("still.png");
  } else {
    await open(pageUrl);
    await screenshot("home.png");
    await drag(width / 2, height / 2, width / 2 + width / 4, height / 2 - height / 8);
    await settle();
    await screenshot("orbit.png");
    await send("Input.dispatchKeyEvent", { type: "keyDown", key: "c", code: "KeyC", text: "c", windowsVirtualKeyCode: 67 });
    await send("Input.dispatchKeyEvent", { type: "keyUp", key: "c", code: "KeyC", windowsVirtualKeyCode: 67 });
    await settle();
    await screenshot("key.png");
    await drag(width / 2, height / 2, width / 3, height / 2 + height / 8);
    await drag(width / 2, height / 2, width / 2 + 40, height / 2 + 30, "right");
    await send("Input.dispatchMouseEvent", { type: "mouseWheel", x: width / 2, y: height / 2, deltaX: 0, deltaY: -300 });
    await settle();
    await screenshot("moved.png");
    const box = await evaluate("JSON.stringify(document.getElementById('home').getBoundingClientRect())");
    const { x, y, width: w, height: h } = JSON.parse(box);
    await send("Input.dispatchMouseEvent", { type: "mouseMoved", x: x + w / 2, y: y + h / 2 });
    await send("Input.dispatchMouseEvent", { type: "mousePressed", x: x + w / 2, y: y + h / 2, button: "left", buttons: 1, clickCount: 1 });
    await send("Input.dispatchMouseEvent", { type: "mouseReleased", x: x + w / 2, y: y + h / 2, button: "left", buttons: 0, clickCount: 1 });
    await settle();
    await screenshot("button.png");
    await send("Emulation.setDeviceMetricsOverride", { width: height, height: width, deviceScaleFactor: 1, mobile: false });
    await sleep(300);
    await settle();
    const sizes = await evaluate(
      "JSON.stringify({ window: [innerWidth, innerHeight], canvas: [document.querySelector('canvas').clientWidth, " +
      "document.querySelector('canvas').clientHeight], page: [document.documentElement.scrollWidth, " +
      "document.documentElement.scrollHeight] })");
    writeFileSync(join(outDir, "resized.json"), sizes);
  }
}

const timer = setTimeout(() => {
  report.browser = "timed out; the browser said: " + browserErrors.slice(-2000);
  finish(1);
}, 90000);

// The browser is asked to close and, after a grace, its process group is
// killed; the profile goes once nothing writes to it any more.
async function finish(status) {
  clearTimeout(timer);
  writeFileSync(join(outDir, "report.json"), JSON.stringify(report, null, 1));
  const ended = new Promise((done) => {
    if (browser.exitCode !== null || browser.signalCode !== null) done();
    browser.once("exit", done);
  });
  send("Browser.close", {}, false).catch(() => {});
  await Promise.race([ended, sleep(5000)]);
  try {
    process.kill(-browser.pid, "SIGKILL");
  } catch {
    // The group has ended already.
  }
  await sleep(200);
  rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  process.exit(status);
}

browser.on("error", (error) => { report.browser = "cannot start: " + error.message; finish(1); });
main().then(() => finish(0), (error) => {
  report.browser = String(error) + "; the browser said: " + browserErrors.slice(-2000);
  finish(1);
});
