// The page around the web edition: the canvas, the keyboard, the panels of standard output and
// of the printer, and the pacing promises that the program awaits (host/web/page.cpp calls the
// methods of `page`). The program itself is the WebAssembly module; nothing here animates.
"use strict";

(function () {
  const Width = 640, Height = 480;
  const statusLine = document.getElementById("status");
  const stage = document.getElementById("stage");
  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d", { alpha: false, willReadFrequently: true });
  const picture = context.createImageData(Width, Height);
  const runAgainButton = document.getElementById("run-again");
  const fullScreenButton = document.getElementById("full-screen");
  const outputPanel = document.getElementById("output");
  const outputText = document.getElementById("output-text");
  const printerPanel = document.getElementById("printer");
  const printerText = document.getElementById("printer-text");
  const printerDownload = document.getElementById("printer-download");
  const touchKeys = document.getElementById("touch-keys");
  const typing = document.getElementById("typing");

  // Code page 437 from 80h up, for the text panels (the bytes themselves are kept as they are).
  const Cp437UpperHalf =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐" +
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

  // A byte stream shown as text: CR LF and LF end lines, a lone CR is dropped, control
  // characters other than those are left out.
  function textOf(bytes) {
    let text = "";
    for (const b of bytes) {
      if (b === 10) text += "\n";
      else if (b >= 0x80) text += Cp437UpperHalf[b - 0x80];
      else if (b >= 0x20 && b !== 0x7f) text += String.fromCharCode(b);
    }
    return text;
  }

  // --- pacing ---------------------------------------------------------------------------
  function whenVisible() {
    if (!document.hidden) return Promise.resolve();
    return new Promise((resolve) => {
      const shown = () => {
        if (document.hidden) return;
        document.removeEventListener("visibilitychange", shown);
        resolve();
      };
      document.addEventListener("visibilitychange", shown);
    });
  }
  // One turn of the event loop, without the clamping of timers: a message to ourselves.
  const turnChannel = new MessageChannel();
  const turnsWaiting = [];
  turnChannel.port1.onmessage = () => turnsWaiting.shift()();
  function macrotask() {
    return new Promise((resolve) => {
      turnsWaiting.push(resolve);
      turnChannel.port2.postMessage(0);
    });
  }

  // --- keyboard -------------------------------------------------------------------------
  const KeyPress = 1, KeyShift = 2, KeyCtrl = 4, KeyAlt = 8, KeyCapsLock = 16, KeyNumLock = 32;
  const keyEvents = [];
  let running = false;

  // The browser's own shortcuts that are no keys of the program: they stay the browser's
  // (reload, full screen, developer tools, tabs and windows, zoom, history).
  function browserKeeps(e) {
    if (e.metaKey) return true;
    if (e.code === "F5" || e.code === "F11" || e.code === "F12") return true;
    if (e.ctrlKey && !e.altKey) {
      if (e.shiftKey && ["KeyI", "KeyJ", "KeyC"].includes(e.code)) return true;
      if (["KeyR", "KeyT", "KeyW", "KeyN", "KeyL", "Tab", "PageUp", "PageDown", "Equal",
           "Minus", "Digit0", "NumpadAdd", "NumpadSubtract"].includes(e.code)) return true;
    }
    if (e.altKey && !e.ctrlKey && ["ArrowLeft", "ArrowRight", "Home", "F4", "Tab"].includes(e.code))
      return true;
    return false;
  }
  function flagsOf(e, press) {
    // AltGr selects characters only; it is neither the PC's Ctrl nor its Alt.
    const altGraph = e.getModifierState && e.getModifierState("AltGraph");
    let flags = press ? KeyPress : 0;
    if (e.shiftKey) flags |= KeyShift;
    if (e.ctrlKey && !altGraph) flags |= KeyCtrl;
    if (e.altKey && !altGraph) flags |= KeyAlt;
    if (e.getModifierState && e.getModifierState("CapsLock")) flags |= KeyCapsLock;
    if (e.getModifierState && e.getModifierState("NumLock")) flags |= KeyNumLock;
    return flags;
  }
  function characterOf(e) {
    const chars = Array.from(e.key);
    return chars.length === 1 ? chars[0].codePointAt(0) : 0;
  }
  function onKey(e, press) {
    if (!running) return;
    // The phone's keyboard names no key position: what it types comes as input to the typing
    // field (below).
    if (e.target === typing && (e.code === "" || e.key === "Unidentified" || e.key === "Process")) return;
    if (press && e.altKey && (e.code === "Enter" || e.code === "NumpadEnter")) {
      e.preventDefault();
      toggleFullScreen();
      return;
    }
    if (browserKeeps(e)) return;
    e.preventDefault();
    keyEvents.push({ code: e.code, character: press ? characterOf(e) : 0, flags: flagsOf(e, press) });
  }
  window.addEventListener("keydown", (e) => onKey(e, true));
  window.addEventListener("keyup", (e) => onKey(e, false));

  // --- the keys of a touch screen ---------------------------------------------------------
  // A row of the keys a phone lacks, typed as the PC keyboard's own (the same key positions and
  // table as a real keyboard's), and a key that opens the phone's keyboard, whose characters
  // the program takes through the key that types them.
  function typeKey(code, character, flags) {
    if (!running) return;
    keyEvents.push({ code, character, flags: flags | KeyPress });
    keyEvents.push({ code, character: 0, flags });
  }
  const TouchKeys = {
    "?": () => typeKey("Slash", 0x3f, KeyShift),
    "Esc": () => typeKey("Escape", 0, 0),
    "Pause": () => typeKey("Pause", 0, 0),
    "Break": () => typeKey("Pause", 0, KeyCtrl),
    "PrtSc": () => typeKey("PrintScreen", 0, KeyCtrl),
    "FullScreen": () => toggleFullScreen(),
  };
  for (const button of touchKeys.querySelectorAll("button[data-key]")) {
    const key = TouchKeys[button.dataset.key];
    if (!key) continue;
    // Pressed at the touch, as a key is; the focus stays where it was (no keyboard pops up).
    button.addEventListener("pointerdown", (e) => {
      e.preventDefault();
      key();
    });
  }
  // The phone opens its keyboard only for a focus given at the end of a tap.
  touchKeys.querySelector('[data-key="Keyboard"]').addEventListener("click", () => typing.focus());
  // A character with no key position: the program types it through the key of the PC keyboard
  // that gives it (an empty code).
  function typeCharacters(text) {
    if (!running) return;
    for (const c of text) keyEvents.push({ code: "", character: c.codePointAt(0), flags: KeyPress });
  }
  typing.addEventListener("beforeinput", (e) => {
    if (e.inputType === "insertText" && e.data) typeCharacters(e.data);
    else if (e.inputType === "insertLineBreak") typeKey("Enter", 0, 0);
    else if (e.inputType === "deleteContentBackward") typeKey("Backspace", 0, 0);
    else return;
    e.preventDefault();
  });
  // What beforeinput could not hold back (a composition of the phone's keyboard).
  typing.addEventListener("input", () => {
    typeCharacters(typing.value);
    typing.value = "";
  });
  function showTouchKeys() {
    if (!touchKeys.hidden) return;
    touchKeys.hidden = false;
    rescale();
  }
  if (navigator.maxTouchPoints > 0 || matchMedia("(pointer: coarse)").matches) touchKeys.hidden = false;
  window.addEventListener("touchstart", showTouchKeys, { passive: true });

  // --- scale and full screen ------------------------------------------------------------
  // The largest whole number of device pixels per screen pixel that fits, so that every
  // pixel is a sharp square.
  // Without full screen for an element (phones that offer it for videos only) the stage fills
  // the page's viewport instead.
  const elementFullScreen = !!(stage.requestFullscreen || stage.webkitRequestFullscreen);
  function fullScreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  }
  function rescale() {
    const ratio = window.devicePixelRatio || 1;
    const full = fullScreenElement() === stage || document.body.classList.contains("filled");
    const header = full ? 0 : document.querySelector("header").offsetHeight;
    const keys = touchKeys.hidden ? 0 : touchKeys.offsetHeight;
    const width = window.innerWidth, height = window.innerHeight - header;
    const scale = Math.max(1, Math.floor(Math.min(width * ratio / Width, (height - keys) * ratio / Height)));
    canvas.style.width = (Width * scale / ratio) + "px";
    canvas.style.height = (Height * scale / ratio) + "px";
    stage.style.height = full ? "" : height + "px";
  }
  function toggleFullScreen() {
    if (!elementFullScreen) {
      document.body.classList.toggle("filled");
      rescale();
    } else if (fullScreenElement()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    } else {
      stage.webkitRequestFullscreen();
    }
  }
  window.addEventListener("resize", rescale);
  document.addEventListener("fullscreenchange", rescale);
  document.addEventListener("webkitfullscreenchange", rescale);
  // A click anywhere on the stage gives the page the keyboard (in a frame of another page too).
  stage.addEventListener("pointerdown", (e) => { if (!touchKeys.contains(e.target)) canvas.focus(); });
  fullScreenButton.addEventListener("click", () => { toggleFullScreen(); canvas.focus(); });
  canvas.addEventListener("dblclick", toggleFullScreen);
  rescale();

  // --- the panels -----------------------------------------------------------------------
  let printed = [];
  let printerUrl = null;
  function say(text, refusal) {
    statusLine.textContent = text;
    statusLine.classList.toggle("refusal", !!refusal);
  }

  // --- what the program calls ------------------------------------------------------------
  const page = {
    state: "loading",  // loading, running, ended, refused, unsupported
    finalImage: null,  // the graphics screen as it stood at the end of the latest run
    frames: 0,         // the frames of the latest run
    runs: 0,           // runs started, the first one included
    framesRequested: 0,  // animation frames the program has waited for, all runs
    pictures: 0,         // pictures shown on the canvas, all runs
    runMilliseconds: 0,  // how long the latest run took, from its start to its end
    refusal: "",
    show(rgba) {
      page.pictures += 1;
      picture.data.set(rgba);
      context.putImageData(picture, 0, 0);
    },
    screenClosed(frames) {
      page.frames = frames;
      page.finalImage = context.getImageData(0, 0, Width, Height);
      context.fillStyle = "#000";
      context.fillRect(0, 0, Width, Height);
    },
    nextFrame() {
      page.framesRequested += 1;
      return new Promise((resolve) => requestAnimationFrame(() => resolve()));
    },
    nextTurn() {
      return whenVisible().then(macrotask);
    },
    sleep(ms) {
      return new Promise((resolve) => setTimeout(resolve, ms)).then(whenVisible);
    },
    takeKeyEvent() {
      return keyEvents.shift();
    },
    writeOutput(bytes) {
      outputPanel.hidden = false;
      outputText.textContent += textOf(bytes);
      outputText.scrollTop = outputText.scrollHeight;
    },
    print(bytes) {
      printerPanel.hidden = false;
      for (const b of bytes) printed.push(b);
      printerText.textContent += textOf(bytes);
      printerText.scrollTop = printerText.scrollHeight;
      if (printerUrl) URL.revokeObjectURL(printerUrl);
      printerUrl = URL.createObjectURL(new Blob([new Uint8Array(printed)],
                                                { type: "application/octet-stream" }));
      printerDownload.href = printerUrl;
    },
    refuse(reason) {
      page.refusal = "veltra: " + reason;
      page.state = "refused";
      say(page.refusal, true);
    },
  };
  window.veltraPage = page;

  // The page's parameters, in order, for the program: each name and each value as UTF-8,
  // one after another, and their lengths (web/main.cpp's veltra_run).
  function parameterList() {
    const encoder = new TextEncoder();
    const texts = [];
    for (const [name, value] of new URLSearchParams(location.search)) texts.push(encoder.encode(name), encoder.encode(value));
    const bytes = new Uint8Array(texts.reduce((n, t) => n + t.length, 0));
    let at = 0;
    for (const t of texts) { bytes.set(t, at); at += t.length; }
    return { bytes, lengths: Uint32Array.from(texts, (t) => t.length), count: texts.length / 2 };
  }

  async function run(module) {
    running = true;
    page.runs += 1;
    page.state = "running";
    runAgainButton.hidden = true;
    say("Running: ? shows the credit line, any other key ends; Ctrl+Break breaks, Pause pauses");
    // In a frame of another page the keyboard stays that page's until a click gives it here.
    if (window.top === window || document.hasFocus()) canvas.focus();
    const list = parameterList();
    const bytesAt = module._malloc(list.bytes.length + 1);
    const lengthsAt = module._malloc(4 * list.lengths.length + 4);
    module.HEAPU8.set(list.bytes, bytesAt);
    module.HEAPU32.set(list.lengths, lengthsAt >> 2);
    const started = performance.now();
    const code = await module.ccall("veltra_run", "number", ["number", "number", "number"],
                                    [bytesAt, lengthsAt, list.count], { async: true });
    page.runMilliseconds = performance.now() - started;
    module._free(lengthsAt);
    module._free(bytesAt);
    running = false;
    keyEvents.length = 0;
    if (code === 2) return;  // refused: the page says why, and nothing runs
    page.state = "ended";
    say("The program has ended.");
    runAgainButton.hidden = false;
    runAgainButton.focus();
  }

  function loadScript(url) {
    return new Promise((resolve, reject) => {
      const s = document.createElement("script");
      s.src = url;
      s.onload = resolve;
      s.onerror = () => reject(new Error("cannot load " + url));
      document.body.appendChild(s);
    });
  }

  // Starts the page: moduleUrl is the script of the module, or null when it is inlined.
  window.veltraStart = async function (moduleUrl) {
    if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
      page.state = "unsupported";
      say("This page needs a browser with WebAssembly, which this browser does not offer.", true);
      return;
    }
    if (moduleUrl && location.protocol === "file:") {
      // The module is fetched, which a page opened from a file may not do.
      page.state = "unsupported";
      say("Opened as a file, this page cannot load its program: open veltra-single.html " +
          "instead (beside this one), or serve this folder over http.", true);
      return;
    }
    // The installed web app runs offline from the service worker's copy of the site.
    if (moduleUrl && "serviceWorker" in navigator) {
      navigator.serviceWorker.register("service-worker.js").catch(() => {});
    }
    try {
      if (moduleUrl) await loadScript(moduleUrl);
      const module = await createVeltra({ page });
      runAgainButton.addEventListener("click", () => run(module));
      await run(module);
    } catch (error) {
      page.state = "failed";
      say("The program could not start: " + error.message, true);
    }
  };
})();
