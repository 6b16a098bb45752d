// The web edition's speed: frames per second unpaced in headless Chromium, and the processor
// share of the browser's processes with the default pacing (one frame per animation frame).
//   node web/tests/bench.js SITE_FOLDER [FRAMES] [RUNS]
"use strict";
const fs = require("fs");
const path = require("path");
const h = require("./harness.js");

const site = path.resolve(process.argv[2]);
const frames = Number(process.argv[3] || 20000), runs = Number(process.argv[4] || 3);

// Processor time (user + system, seconds) of a process and all its descendants.
function treeCpuSeconds(root) {
  const children = new Map();
  const times = new Map();
  for (const pid of fs.readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const ppid = Number(fields[1]);
      times.set(Number(pid), (Number(fields[11]) + Number(fields[12])) / 100);  // clock ticks
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(pid));
    } catch (e) { /* gone meanwhile */ }
  }
  let total = 0;
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    total += times.get(pid) || 0;
    stack.push(...(children.get(pid) || []));
  }
  return total;
}

(async () => {
  const server = await h.serve(site);
  const browser = await h.launch();
  try {
    let best = 0;
    const pid = browser.process().pid;
    for (let i = 0; i < runs; ++i) {
      const page = await browser.newPage();
      const cpu0 = treeCpuSeconds(pid);
      await page.goto(`${server.url}/index.html?clock=12:00:00.00&frames=${frames}&unpaced`);
      await h.waitFor(page, () => veltraPage.state === "ended", 600000);
      const cpu = treeCpuSeconds(pid) - cpu0;
      const [n, ms] = await page.evaluate(() => [veltraPage.frames, veltraPage.runMilliseconds]);
      const fps = n * 1000 / ms;
      console.log(`unpaced run ${i + 1}: ${n} frames in ${(ms / 1000).toFixed(2)} s, ${fps.toFixed(0)} frames/s ` +
                  `(${(n / cpu).toFixed(0)} frames per processor second of the browser, loading included)`);
      best = Math.max(best, fps);
      await page.close();
    }
    console.log(`unpaced best: ${best.toFixed(0)} frames/s`);

    const page = await browser.newPage();
    await page.goto(`${server.url}/index.html?clock=12:00:00.00`);
    await h.waitFor(page, () => veltraPage.state === "running" && veltraPage.framesRequested > 30, 20000);
    const seconds = 10;
    const cpu0 = treeCpuSeconds(pid), frames0 = await page.evaluate(() => veltraPage.framesRequested);
    const t0 = Date.now();
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const cpu1 = treeCpuSeconds(pid), frames1 = await page.evaluate(() => veltraPage.framesRequested);
    const wall = (Date.now() - t0) / 1000;
    console.log(`paced: ${((frames1 - frames0) / wall).toFixed(1)} frames/s, the browser's processes ` +
                `use ${(100 * (cpu1 - cpu0) / wall).toFixed(1)} % of one processor`);
    await page.close();
  } finally {
    await browser.close();
    await server.close();
  }
})();
