// The web edition in a real browser: Debian's Chromium, headless, on the page served over
// loopback http (and the single-file page from file://). Pictures are read back from the
// canvas and compared, pixel for pixel, with the native program's --headless --screenshot of
// the same clock and frame count.
//   node web/tests/browser_test.js SITE_FOLDER NATIVE_VELTRA WORK_FOLDER [GROUP,...]
"use strict";
const { execFileSync } = require("child_process");
const path = require("path");
const h = require("./harness.js");

const [site, veltra, work] = process.argv.slice(2, 5).map((p) => path.resolve(p));
// A fourth argument picks groups by name (comma-separated), for a quicker run while working.
const only = process.argv[5] ? process.argv[5].split(",") : null;
let failures = 0;
const consoleProblems = [];

function fail(what) {
  console.log("FAIL: " + what);
  failures += 1;
}

function nativePicture(clock, frames, keys) {
  const file = path.join(work, `native-${clock.replace(/[:.]/g, "")}-${frames}.png`);
  // --console: standard output counts as the console, as on the page, so printed text is drawn.
  const args = ["--headless", "--console", "--clock", clock, "--frames", String(frames), "--screenshot", file];
  if (keys !== undefined) args.push("--keys", keys);
  execFileSync(veltra, args, { stdio: ["ignore", "ignore", "inherit"] });
  return h.pngIndices(file);
}

async function openPage(browser, url, before) {
  const page = await browser.newPage();
  const shown = url.length > 120 ? url.slice(0, 120) + "…" : url;
  page.on("console", (m) => {
    if (m.type() === "error" || m.type() === "warn" || m.type() === "warning")
      consoleProblems.push(`${shown}: ${m.type()}: ${m.text().slice(0, 500)}`);
  });
  page.on("pageerror", (e) => consoleProblems.push(`${shown}: page error: ${e.message.slice(0, 500)}`));
  if (before) await before(page);
  await page.goto(url);
  return page;
}

const ended = () => ["ended", "refused", "failed", "unsupported"].includes(veltraPage.state);

async function finalIndices(page, palette) {
  return h.decodeIndices(await page.evaluate(h.pageIndicesScript(), "final", palette));
}

function comparePictures(what, web, native) {
  let differing = 0, first = -1;
  for (let i = 0; i < native.length; ++i)
    if (web[i] !== native[i]) { if (first < 0) first = i; differing += 1; }
  if (differing !== 0)
    fail(`${what}: ${differing} pixels differ from the native screenshot, the first at ` +
         `(${first % 640}, ${Math.floor(first / 640)}): ${web[first]} instead of ${native[first]}`);
}

// A scripted run on the page against the native run with the same options.
async function pictureCase(browser, base, { clock, frames, keys, pacing = "&unpaced", timeout = 120000 }) {
  const what = `clock ${clock}, ${frames} frames${keys ? ", keys " + keys : ""}${pacing ? " " + pacing.slice(1) : ""}`;
  const native = nativePicture(clock, frames, keys);
  const query = `?clock=${clock}&frames=${frames}${keys ? "&keys=" + encodeURIComponent(keys) : ""}${pacing}`;
  const page = await openPage(browser, base + query);
  await h.waitFor(page, ended, timeout);
  const state = await page.evaluate(() => [veltraPage.state, veltraPage.frames]);
  if (state[0] !== "ended" || state[1] !== frames) fail(`${what}: the page ${state[0]} after ${state[1]} frames`);
  else comparePictures(what, await finalIndices(page, native.palette), native.indices);
  return { page, native };
}

async function pictures(browser, server) {
  const base = server.url + "/index.html";
  for (const c of [
    { clock: "00:00:00.00", frames: 1 },
    { clock: "07:30:15.25", frames: 2500 },
    { clock: "12:34:56.78", frames: 7000, pacing: "&fps=100000" },
    { clock: "23:59:59.99", frames: 20000 },
    { clock: "18:00:00.50", frames: 90, pacing: "" },  // paced: one frame per animation frame
    { clock: "09:09:09.09", frames: 300, keys: "?x" },  // the credit line, then any key
  ]) {
    const { page } = await pictureCase(browser, base, c);
    await page.close();
  }
  // Run again: the same link gives the same picture again.
  const clock = "16:20:00.00", frames = 400;
  const { page, native } = await pictureCase(browser, base, { clock, frames });
  await page.click("#run-again");
  // A short unpaced run may end before a poll sees it running: wait for the second run's end.
  await h.waitFor(page, () => veltraPage.runs === 2 && veltraPage.state === "ended", 60000);
  comparePictures("run again", await finalIndices(page, native.palette), native.indices);
  // Given back: the canvas is black at the end.
  const cleared = await page.evaluate(h.pageIndicesScript(), "canvas", native.palette);
  if (!h.decodeIndices(cleared).every((v) => v === 0)) fail("the screen is not cleared at the end");
  await page.close();
  // The single-file page opens from file://.
  const single = await openPage(browser, `file://${site}/veltra-single.html?clock=${clock}&frames=${frames}&unpaced`);
  await h.waitFor(single, ended, 60000);
  comparePictures("single-file page", await finalIndices(single, native.palette), native.indices);
  await single.close();
}

// The exit prompt is drawn on the graphics screen too (white text near the top left), shown
// once the keys typed before it have been discarded and the program waits for one.
function waitForExitPromptDrawn(page) {
  return h.waitFor(page, () => {
    const d = document.getElementById("screen").getContext("2d").getImageData(0, 0, 640, 64).data;
    for (let i = 0; i < d.length; i += 4) if (d[i] === 255 && d[i + 1] === 255 && d[i + 2] === 255) return true;
    return false;
  }, 10000);
}

// Types the key until the program has ended (at most 20 tries, half a second apart): a key that
// lands before the prompt has discarded the type-ahead is discarded with it.
async function answerExitPrompt(page, key) {
  for (let tries = 0; tries < 20; ++tries) {
    await page.keyboard.press(key);
    try {
      await h.waitFor(page, ended, 500);
      return;
    } catch (e) {
      if (!(e instanceof Error) || e.name !== "TimeoutError") throw e;
    }
  }
  throw new Error("the program did not end");
}

// The keyboard of the page: real key events through Chromium's input.
async function keys(browser, server) {
  const base = server.url + "/index.html?clock=12:00:00.00";
  const framesRequested = () => veltraPage.framesRequested;
  const running = async (page) => {
    await h.waitFor(page, () => veltraPage.state === "running" && veltraPage.framesRequested > 5, 20000);
  };
  // Held: no frame for a while (the count stands still between two polls 300 ms apart).
  const held = (page) => page.evaluate(async () => {
    for (let tries = 0; tries < 50; ++tries) {
      const before = veltraPage.framesRequested;
      await new Promise((r) => setTimeout(r, 300));
      if (veltraPage.framesRequested === before) return true;
    }
    return false;
  });
  const goesOn = async (page, what) => {
    const at = await page.evaluate(framesRequested);
    await h.waitFor(page, (n) => veltraPage.framesRequested > n + 10, 10000, at).catch(() => fail(what));
  };
  // "?" shows the credit line in colour 4 over the figure; the next key ends.
  {
    const page = await openPage(browser, base);
    await running(page);
    await page.keyboard.press("?");
    const red = () => {
      const d = document.getElementById("screen").getContext("2d").getImageData(0, 0, 34 * 8, 16).data;
      for (let i = 0; i < d.length; i += 4) if (d[i] === 170 && d[i + 1] === 0 && d[i + 2] === 0) return true;
      return false;
    };
    try {
      await h.waitFor(page, red, 10000);
    } catch (e) {
      fail("? shows no credit line in colour 4");
    }
    if (await page.evaluate(() => veltraPage.state) !== "running") fail("the credit line did not wait for a key");
    await page.keyboard.press("a");
    await h.waitFor(page, ended, 10000).catch(() => fail("the key after the credit line does not end"));
    const status = await page.evaluate(() => [veltraPage.state, document.getElementById("status").textContent,
                                              !document.getElementById("run-again").hidden]);
    if (status[0] !== "ended" || !/ended/.test(status[1]) || !status[2]) fail("the page does not show the end: " + status);
    await page.close();
  }
  // Escape ends at once.
  {
    const page = await openPage(browser, base);
    await running(page);
    await page.keyboard.press("Escape");
    await h.waitFor(page, ended, 5000).catch(() => fail("Escape does not end"));
    await page.close();
  }
  // An extended key ends at once as well; Ctrl+Scroll Lock is Break; a browser shortcut that is
  // no program key (F12) stays the browser's and the animation goes on.
  for (const [what, typing, expect] of [
    ["ArrowUp", async (p) => p.keyboard.press("ArrowUp"), "end"],
    ["Ctrl+A", async (p) => { await p.keyboard.down("Control"); await p.keyboard.press("KeyA"); await p.keyboard.up("Control"); }, "end"],
    ["Ctrl+ScrollLock", async (p) => { await p.keyboard.down("Control"); await p.keyboard.press("ScrollLock"); await p.keyboard.up("Control"); }, "break"],
    ["F12", async (p) => p.keyboard.press("F12"), "go on"],
  ]) {
    const page = await openPage(browser, base);
    await running(page);
    await typing(page);
    if (expect === "end") {
      await h.waitFor(page, ended, 5000).catch(() => fail(`${what} does not end`));
    } else if (expect === "break") {
      await h.waitFor(page, () => /\*Break\*/.test(document.getElementById("output-text").textContent), 5000)
        .catch(() => fail(`${what} does not break`));
      await waitForExitPromptDrawn(page).catch(() => fail(`${what}: the exit prompt is not drawn on the screen`));
      await answerExitPrompt(page, "Space").catch(() => fail(`${what}: a key does not answer the exit prompt`));
    } else {
      await goesOn(page, `the animation stops at ${what}`);
      if (await page.evaluate(() => veltraPage.state) !== "running") fail(`${what} reached the program`);
      await page.keyboard.press("Escape");
      await h.waitFor(page, ended, 5000);
    }
    await page.close();
  }
  // Pause holds the program at its next line check; a key goes on (and is swallowed); Ctrl+Break
  // then ends it with "*Break*" and the exit prompt, which a key answers.
  {
    const page = await openPage(browser, base);
    await running(page);
    await page.keyboard.press("Pause");
    if (!(await held(page))) fail("Pause does not pause");
    await page.keyboard.press("b");
    await goesOn(page, "a key does not resume from the pause");
    if (await page.evaluate(() => veltraPage.state) !== "running") fail("the key that resumes also ended the program");
    await page.keyboard.down("Control");
    await page.keyboard.press("Pause");
    await page.keyboard.up("Control");
    await h.waitFor(page, () => /Hit any key to return to system/.test(document.getElementById("output-text").textContent), 10000)
      .catch(() => fail("Ctrl+Break shows no exit prompt"));
    const output = await page.evaluate(() => document.getElementById("output-text").textContent);
    if (!/\*Break\*/.test(output)) fail("Ctrl+Break writes no *Break*: " + JSON.stringify(output));
    await waitForExitPromptDrawn(page).catch(() => fail("the exit prompt is not drawn on the screen"));
    await answerExitPrompt(page, "c").catch(() => fail("a key does not answer the exit prompt"));
    await page.close();
  }
  // Ctrl+PrtSc echoes printed text to the printer panel, which offers it as a download. The
  // key also reaches the buffer (as the extended key 72h, which would end the program), except
  // during a pause, which it ends instead: so pause first.
  {
    const page = await openPage(browser, base);
    await running(page);
    await page.keyboard.press("Pause");
    if (!(await held(page))) fail("Pause does not pause");
    await page.keyboard.down("Control");
    await page.keyboard.press("PrintScreen");
    await page.keyboard.up("Control");
    await goesOn(page, "Ctrl+PrtSc does not resume from the pause");
    await page.keyboard.press("?");
    await h.waitFor(page, () => /Sia programa parase Zubreviontakis/.test(document.getElementById("printer-text").textContent), 10000)
      .catch(() => fail("the printer panel does not show the echoed credit line"));
    const href = await page.evaluate(() => document.getElementById("printer-download").href);
    if (!href.startsWith("blob:")) fail("the printer panel offers no download: " + href);
    await page.keyboard.press("Enter");
    await h.waitFor(page, ended, 10000);
    await page.close();
  }
}

// Parameters the page refuses, naming the parameter and why, without running.
async function refusals(browser, server) {
  for (const [query, expected] of [
    ["clock=25:00:00.00", /^veltra: clock wants HH:MM:SS\.cc .*not '25:00:00\.00'$/],
    ["clock=12:00", /^veltra: clock wants/],
    ["frames=0", /^veltra: frames wants a whole number from 1 to 9223372036854775807, not '0'$/],
    ["frames=12x", /^veltra: frames wants/],
    ["fps=0", /^veltra: fps wants a whole number from 1 to 100000, not '0'$/],
    ["keys=a", /^veltra: keys needs frames: the keys are typed after frame N$/],
    ["frames=3&keys=%5Cx4", /^veltra: malformed escape in keys/],
    ["frames=3&keys=%5Cx00", /^veltra: a byte 00 in keys must be followed by an extended code$/],
    ["unpaced=yes", /^veltra: unpaced is a flag: no value, 1 or true \(0 or false: off\), not 'yes'$/],
    // A NUL byte in a value is refused, not taken as the end of a parameter.
    ["frames=3&keys=%3F%00NO87=injected", /^veltra: keys holds a NUL byte \(%00\), which no command line can carry$/],
    ["NO87=a%00b", /^veltra: NO87 holds a NUL byte/],
    // An over-long value is refused in a line, not by the module running out of memory.
    [`frames=3&keys=${"x".repeat(2000000)}`, /^veltra: keys is 2000000 bytes long, more than the 131072 a value may be$/],
    ["scale=2", /^veltra: unknown parameter 'scale'/],
  ]) {
    const page = await openPage(browser, `${server.url}/index.html?${query}`);
    await h.waitFor(page, ended, 10000);
    const [state, refusal, status] = await page.evaluate(() =>
      [veltraPage.state, veltraPage.refusal, document.getElementById("status").textContent]);
    if (state !== "refused" || !expected.test(refusal) || status !== refusal)
      fail(`?${query.slice(0, 60)}: ${state}, '${refusal}'`);
    await page.close();
  }
}

async function pageBehaviour(browser, server) {
  // NO87 is echoed on standard output at start-up, its leading blanks left out.
  {
    const page = await openPage(browser, `${server.url}/index.html?NO87=%20%20software&clock=12:00:00.00&frames=3`);
    await h.waitFor(page, ended, 10000);
    const output = await page.evaluate(() => document.getElementById("output-text").textContent);
    if (output !== "software\n") fail("NO87 echo: " + JSON.stringify(output));
    await page.close();
  }
  // The largest whole scale that fits, following the page's size.
  {
    const page = await openPage(browser, `${server.url}/index.html?clock=12:00:00.00`);
    await h.waitFor(page, () => veltraPage.state === "running", 10000);
    for (const [width, height, expected] of [[1400, 1100, "1280px"], [1000, 700, "640px"], [2000, 1500, "1920px"]]) {
      await page.setViewport({ width, height });
      await h.waitFor(page, (w) => document.getElementById("screen").style.width === w, 5000, expected)
        .catch(async () => fail(`at ${width}x${height} the canvas is ${await page.evaluate(() => document.getElementById("screen").style.width)}, not ${expected}`));
    }
    const rendering = await page.evaluate(() => getComputedStyle(document.getElementById("screen")).imageRendering);
    if (rendering !== "pixelated") fail("the canvas is drawn " + rendering);
    await page.keyboard.press("Escape");
    await h.waitFor(page, ended, 5000);
    await page.close();
  }
  // A hidden tab: the animation pauses and goes on when shown, without a burst of the frames
  // it missed (at 30 frames a second, at most a few more than half a second's worth in the
  // first half second).
  for (const pacing of ["", "&fps=30"]) {
    const page = await openPage(browser, `${server.url}/index.html?clock=12:00:00.00${pacing}`);
    await h.waitFor(page, () => veltraPage.pictures > 10, 10000);
    const other = await browser.newPage();
    await other.bringToFront();
    await h.waitFor(page, () => document.hidden, 5000).catch(() => fail("the tab is not hidden"));
    const stands = await page.evaluate(async () => {
      for (let tries = 0; tries < 20; ++tries) {
        const before = veltraPage.pictures;
        await new Promise((r) => setTimeout(r, 1100));
        if (veltraPage.pictures === before) return true;
      }
      return false;
    });
    if (!stands) fail(`hidden tab${pacing}: the animation goes on`);
    await page.bringToFront();
    await other.close();
    await h.waitFor(page, () => !document.hidden, 5000);
    const burst = await page.evaluate(async () => {
      const hiddenAt = veltraPage.pictures;
      for (let waited = 0; veltraPage.pictures === hiddenAt && waited < 5000; waited += 10)
        await new Promise((r) => setTimeout(r, 10));
      if (veltraPage.pictures === hiddenAt) return -1;
      const before = veltraPage.pictures;
      await new Promise((r) => setTimeout(r, 500));
      return veltraPage.pictures - before;
    });
    if (burst < 0) fail(`hidden tab${pacing}: the animation does not go on when shown`);
    if (burst > 40) fail(`hidden tab${pacing}: ${burst} pictures in the half second after it is shown`);
    await page.keyboard.press("Escape");
    await h.waitFor(page, ended, 5000);
    await page.close();
  }
  // A browser without WebAssembly gets a plain message.
  {
    const page = await openPage(browser, `${server.url}/index.html`, (p) =>
      p.evaluateOnNewDocument(() => { delete globalThis.WebAssembly; }));
    await h.waitFor(page, ended, 10000);
    const [state, status] = await page.evaluate(() => [veltraPage.state, document.getElementById("status").textContent]);
    if (state !== "unsupported" || !/WebAssembly/.test(status)) fail(`without WebAssembly: ${state}, '${status}'`);
    await page.close();
  }
}

// A touch screen (Chromium's touch emulation): the row of keys a phone lacks, typed through
// the PC keyboard; the phone's keyboard; the canvas filling the viewport without element full
// screen.
const Phone = { width: 900, height: 700, hasTouch: true, isMobile: true, deviceScaleFactor: 1 };
const credit = () => {
  const d = document.getElementById("screen").getContext("2d").getImageData(0, 0, 34 * 8, 16).data;
  for (let i = 0; i < d.length; i += 4) if (d[i] === 170 && d[i + 1] === 0 && d[i + 2] === 0) return true;
  return false;
};
async function openPhonePage(browser, url, before) {
  return openPage(browser, url, async (p) => {
    await p.setViewport(Phone);
    if (before) await before(p);
  });
}
const touchKey = (page, key) => page.tap(`#touch-keys [data-key="${key}"]`);

async function touch(browser, server) {
  const base = server.url + "/index.html?clock=12:00:00.00";
  const running = (page) => h.waitFor(page, () => veltraPage.state === "running" && veltraPage.framesRequested > 5, 20000);
  const held = (page) => page.evaluate(async () => {
    for (let tries = 0; tries < 50; ++tries) {
      const before = veltraPage.framesRequested;
      await new Promise((r) => setTimeout(r, 300));
      if (veltraPage.framesRequested === before) return true;
    }
    return false;
  });
  const goesOn = async (page, what) => {
    const at = await page.evaluate(() => veltraPage.framesRequested);
    await h.waitFor(page, (n) => veltraPage.framesRequested > n + 10, 10000, at).catch(() => fail(what));
  };
  // "?" shows the credit line; a character typed on the phone's keyboard ends.
  {
    const page = await openPhonePage(browser, base);
    await running(page);
    if (await page.evaluate(() => document.getElementById("touch-keys").hidden)) fail("no touch keys on a touch screen");
    await touchKey(page, "?");
    await h.waitFor(page, credit, 10000).catch(() => fail("the touch key ? shows no credit line"));
    await touchKey(page, "Keyboard");
    if (await page.evaluate(() => document.activeElement.id) !== "typing") fail("the keyboard key opens no keyboard");
    await page.keyboard.sendCharacter("a");
    await h.waitFor(page, ended, 5000).catch(() => fail("a character of the phone's keyboard does not end"));
    await page.close();
  }
  // The phone's keyboard types "?" through the key that gives it; Esc ends.
  {
    const page = await openPhonePage(browser, base);
    await running(page);
    await touchKey(page, "Keyboard");
    await page.keyboard.sendCharacter("?");
    await h.waitFor(page, credit, 10000).catch(() => fail("? from the phone's keyboard shows no credit line"));
    await touchKey(page, "Esc");
    await h.waitFor(page, ended, 5000).catch(() => fail("the touch key Esc does not end"));
    await page.close();
  }
  // Pause holds; Break during a pause only resumes; Break then breaks, and a touch key answers
  // the exit prompt.
  {
    const page = await openPhonePage(browser, base);
    await running(page);
    await touchKey(page, "Pause");
    if (!(await held(page))) fail("the touch key Pause does not pause");
    await touchKey(page, "Break");
    await goesOn(page, "the touch key Break does not resume from the pause");
    await touchKey(page, "Break");
    await h.waitFor(page, () => /\*Break\*\s*Hit any key to return to system/.test(document.getElementById("output-text").textContent), 10000)
      .catch(() => fail("the touch key Break does not break"));
    await waitForExitPromptDrawn(page).catch(() => fail("touch: the exit prompt is not drawn"));
    let answered = false;
    for (let tries = 0; tries < 20 && !answered; ++tries) {
      await touchKey(page, "Esc");
      answered = await h.waitFor(page, ended, 500).then(() => true, () => false);
    }
    if (!answered) fail("the touch key Esc does not answer the exit prompt");
    await page.close();
  }
  // PrtSc is Ctrl+PrtSc: the printer echo (during a pause, which it ends).
  {
    const page = await openPhonePage(browser, base);
    await running(page);
    await touchKey(page, "Pause");
    if (!(await held(page))) fail("the touch key Pause does not pause");
    await touchKey(page, "PrtSc");
    await goesOn(page, "the touch key PrtSc does not resume from the pause");
    await touchKey(page, "?");
    await h.waitFor(page, () => /Sia programa parase Zubreviontakis/.test(document.getElementById("printer-text").textContent), 10000)
      .catch(() => fail("the touch key PrtSc does not echo to the printer"));
    await touchKey(page, "Esc");
    await h.waitFor(page, ended, 10000);
    await page.close();
  }
  // Without element full screen the stage fills the viewport, at the largest whole scale that
  // fits beside the keys; the same key gives the page back.
  {
    const page = await openPhonePage(browser, base, (p) => p.evaluateOnNewDocument(() => {
      delete Element.prototype.requestFullscreen;
      delete Element.prototype.webkitRequestFullscreen;
    }));
    await running(page);
    await touchKey(page, "FullScreen");
    const [stage, canvas, keys, header] = await page.evaluate(() => {
      const r = document.getElementById("stage").getBoundingClientRect();
      return [[r.left, r.top, r.width, r.height], document.getElementById("screen").style.width,
              document.getElementById("touch-keys").offsetHeight, document.querySelector("header").offsetHeight];
    });
    const scale = Math.max(1, Math.floor(Math.min(Phone.width / 640, (Phone.height - keys) / 480)));
    if (stage.join() !== [0, 0, Phone.width, Phone.height].join() || header !== 0)
      fail(`filled: the stage is at ${stage}, the header ${header} high`);
    if (canvas !== `${640 * scale}px`) fail(`filled: the canvas is ${canvas}, not ${640 * scale}px`);
    await touchKey(page, "FullScreen");
    if (await page.evaluate(() => document.body.classList.contains("filled") || document.querySelector("header").offsetHeight === 0))
      fail("the full-screen key does not give the page back");
    await touchKey(page, "Esc");
    await h.waitFor(page, ended, 5000);
    await page.close();
  }
  // Without a touch screen the row stays hidden.
  {
    const page = await openPage(browser, base);
    await running(page);
    if (!(await page.evaluate(() => document.getElementById("touch-keys").hidden))) fail("touch keys without a touch screen");
    await page.keyboard.press("Escape");
    await h.waitFor(page, ended, 5000);
    await page.close();
  }
}

function pngSize(file) {
  const data = require("fs").readFileSync(file);
  return [data.readUInt32BE(16), data.readUInt32BE(20)];
}

// The installable web app: its manifest and icons, the service worker's offline copy, the
// page opened as a file, the flag parameter's values and the page in a frame of another.
async function webApp(browser, server) {
  {
    const manifest = JSON.parse(require("fs").readFileSync(path.join(site, "manifest.webmanifest"), "utf8"));
    if (manifest.name !== "Veltra" || !manifest.start_url || !["fullscreen", "standalone"].includes(manifest.display))
      fail("manifest: " + JSON.stringify(manifest));
    for (const size of [192, 512]) {
      const icon = (manifest.icons || []).find((i) => i.sizes === `${size}x${size}` && i.type === "image/png");
      if (!icon) { fail(`manifest: no ${size}-pixel icon`); continue; }
      const [w, h2] = pngSize(path.join(site, icon.src));
      if (w !== size || h2 !== size) fail(`${icon.src} is ${w}x${h2}`);
    }
  }
  // The service worker caches the site; with the server gone the page still runs.
  {
    const own = await h.serve(site);
    const url = `${own.url}/index.html?clock=16:20:00.00&frames=400&unpaced`;
    const page = await openPage(browser, url);
    await h.waitFor(page, () => navigator.serviceWorker.controller !== null, 20000)
      .catch(() => fail("no service worker controls the page"));
    await h.waitFor(page, ended, 60000);
    await own.close();
    await page.reload();
    await h.waitFor(page, ended, 60000);
    const state = await page.evaluate(() => [veltraPage.state, veltraPage.frames]);
    if (state[0] !== "ended" || state[1] !== 400) fail(`offline: the page ${state}`);
    await page.close();
  }
  // index.html opened as a file names the page that opens from a file.
  {
    const page = await openPage(browser, `file://${site}/index.html`);
    await h.waitFor(page, ended, 10000);
    const [state, status] = await page.evaluate(() => [veltraPage.state, document.getElementById("status").textContent]);
    if (state !== "unsupported" || !/veltra-single\.html/.test(status)) fail(`index.html from a file: ${state}, '${status}'`);
    consoleProblems.length = 0;  // the browser's own complaint about the manifest of a file
    await page.close();
  }
  // The flag: no value, 1 or true is on; 0 or false off (the frames then wait for the display).
  for (const [value, unpaced] of [["", true], ["=1", true], ["=true", true], ["=0", false], ["=false", false]]) {
    const page = await openPage(browser, `${server.url}/index.html?clock=12:00:00.00&frames=20&unpaced${value}`);
    await h.waitFor(page, ended, 20000);
    const [state, requested] = await page.evaluate(() => [veltraPage.state, veltraPage.framesRequested]);
    if (state !== "ended" || (requested === 0) !== unpaced) fail(`unpaced${value}: ${state}, ${requested} animation frames`);
    await page.close();
  }
  // In a frame of another site's page (docs/web.md's snippet), whose own field has the focus:
  // the keys stay that page's until a click gives the frame the keyboard.
  {
    require("fs").writeFileSync(path.join(work, "embed.html"),
      `<!DOCTYPE html><link rel="icon" href="data:,"><input id="outer" autofocus>` +
      `<iframe src="${server.url}/index.html?clock=12:00:00.00" allow="fullscreen" ` +
      `width="700" height="560" style="border: 0; display: block"></iframe>`);
    const other = await h.serve(work);
    const page = await openPage(browser, `${other.url}/embed.html`);
    const frame = await (await page.$("iframe")).contentFrame();
    await frame.waitForFunction(() => window.veltraPage && veltraPage.state === "running" && veltraPage.framesRequested > 5,
                                { timeout: 20000, polling: 20 })
      .catch(async () => fail("the framed page does not run: " + await frame.evaluate(() => document.getElementById("status").textContent)));
    await page.keyboard.type("q");
    const before = await Promise.all([page.evaluate(() => document.getElementById("outer").value),
                                      frame.evaluate(() => veltraPage.state)]);
    if (before.join() !== "q,running") fail(`the framed page took the outer page's keys: ${before}`);
    const box = await (await page.$("iframe")).boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.keyboard.press("Escape");
    await frame.waitForFunction(() => veltraPage.state === "ended", { timeout: 5000, polling: 20 })
      .catch(() => fail("a click does not give the framed page the keyboard"));
    await page.close();
    await other.close();
  }
}

(async () => {
  const server = await h.serve(site);
  const browser = await h.launch();
  const started = Date.now();
  try {
    for (const [name, group] of [["pictures", pictures], ["keys", keys], ["refusals", refusals],
                                 ["page", pageBehaviour], ["touch", touch], ["app", webApp]]) {
      if (only && !only.includes(name)) continue;
      const before = failures, t = Date.now();
      await group(browser, server).catch((e) => fail(`${name}: ${String(e.stack || e).slice(0, 2000)}`));
      console.log(`${failures === before ? "ok  " : "FAIL"} ${name} (${((Date.now() - t) / 1000).toFixed(1)} s)`);
    }
  } finally {
    await browser.close();
    await server.close();
  }
  for (const p of consoleProblems) fail("console: " + p);
  console.log(`web: ${failures} failure(s) in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  process.exit(failures === 0 ? 0 : 1);
})();
