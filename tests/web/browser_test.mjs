// The browser build played in headless Chromium through the DevTools protocol: the tap that starts it,
// the consent, Play, the first night, a walk (keys on a desktop, the on-screen stick on a phone), a
// picture that is not blank, and after a reload the consent and "levelAt" still there. Then the
// benchmark at both sizes. Run by scripts/test-web.sh: node --experimental-websocket browser_test.mjs
//   --page DIR       the built page's folder (build-web)
//   --out DIR        screenshots and figures go here
//   --chromium PATH  the browser (default: chromium on PATH, or $NINENIGHTS_CHROMIUM)
//   --bench SECONDS  benchmark run time at each size (default 20; 0 leaves the benchmark out)
//   --sizes A,B      only these of desktop, phone-portrait, phone-landscape
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const opts = { page: path.join(root, "build-web"), out: path.join(root, "build-web", "test-out"), bench: 20,
               chromium: process.env.NINENIGHTS_CHROMIUM || "" };
for (let i = 2; i < process.argv.length; i += 2) opts[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
opts.bench = Number(opts.bench);
mkdirSync(opts.out, { recursive: true });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let failures = 0;
function check(ok, what) {
    console.log((ok ? "ok   " : "FAIL ") + what);
    if (!ok) failures++;
    return ok;
}

// A server and a browser of our own, ended by their ids when the test ends.
const children = [];
function stopAll() {
    for (const c of children) if (c.exitCode === null) c.kill("SIGTERM");
}
process.on("exit", stopAll);
for (const sig of ["SIGINT", "SIGTERM"]) process.on(sig, () => { stopAll(); process.exit(130); });

function startAndRead(cmd, args, pattern, stream, env) {
    const child = spawn(cmd, args, { stdio: ["ignore", "pipe", "pipe"], env: { ...process.env, ...env } });
    children.push(child);
    return new Promise((resolve, reject) => {
        let text = "";
        const timer = setTimeout(() => reject(new Error(cmd + " did not start: " + text.slice(-2000))), 30000);
        child[stream].on("data", (d) => {
            text += d;
            const m = text.match(pattern);
            if (m) { clearTimeout(timer); resolve(m[1]); }
        });
        child.on("exit", (code) => reject(new Error(cmd + " exited with " + code + ": " + text.slice(-2000))));
    });
}

function findChromium() {
    if (opts.chromium) return opts.chromium;
    for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
        try { return execFileSync("sh", ["-c", "command -v " + name]).toString().trim(); } catch { /* next */ }
    }
    throw new Error("no chromium on PATH (set NINENIGHTS_CHROMIUM)");
}

class Page {
    constructor(ws) {
        this.ws = ws;
        this.id = 0;
        this.pending = new Map();
        this.console = [];
        ws.addEventListener("message", (e) => {
            const m = JSON.parse(e.data);
            if (m.id && this.pending.has(m.id)) {
                const { resolve, reject } = this.pending.get(m.id);
                this.pending.delete(m.id);
                if (m.error) reject(new Error(JSON.stringify(m.error))); else resolve(m.result);
            } else if (m.method === "Runtime.consoleAPICalled") {
                const text = m.params.args.map((a) => a.value ?? a.description ?? "").join(" ");
                this.console.push(text);
                if (process.env.NINENIGHTS_WEB_VERBOSE) console.log("  page: " + text);
            } else if (m.method === "Page.loadEventFired") {
                if (this.onLoad) this.onLoad();
            } else if (m.method === "Runtime.exceptionThrown") {
                const text = "exception: " + m.params.exceptionDetails.text + " " +
                             (m.params.exceptionDetails.exception?.description ?? "");
                this.console.push(text);
                if (process.env.NINENIGHTS_WEB_VERBOSE) console.log("  page: " + text);
            }
        });
    }
    static async open(wsUrl) {
        const ws = new WebSocket(wsUrl);
        await new Promise((r, j) => { ws.onopen = r; ws.onerror = j; });
        const p = new Page(ws);
        await p.send("Runtime.enable");
        await p.send("Page.enable");
        return p;
    }
    send(method, params = {}) {
        const id = ++this.id;
        this.ws.send(JSON.stringify({ id, method, params }));
        return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
    }
    async eval(expr) {
        const r = await this.send("Runtime.evaluate", { expression: expr, returnByValue: true, awaitPromise: true });
        if (r.exceptionDetails) throw new Error(expr + ": " + r.exceptionDetails.text);
        return r.result.value;
    }
    async until(what, expr, seconds) {
        const end = Date.now() + seconds * 1000;
        for (;;) {
            const v = await this.eval(expr).catch(() => undefined);
            if (v) return v;
            if (Date.now() > end)
                throw new Error("timed out waiting for " + what + "; the page said: " + this.console.slice(-10).join(" | "));
            await sleep(100);
        }
    }
    // Runs go (a navigation or a reload) and waits for the new page's load event.
    async load(go) {
        const loaded = new Promise((resolve) => { this.onLoad = resolve; });
        await go();
        await Promise.race([loaded, sleep(60000)]);
        this.onLoad = null;
    }
    async screenshot(file) {
        const r = await this.send("Page.captureScreenshot", { format: "png" });
        const png = Buffer.from(r.data, "base64");
        writeFileSync(file, png);
        return png;
    }
}

// The spread of the picture's grey levels: a blank (one colour) page has none.
function pngSpread(png) {
    let pos = 8, width = 0, height = 0, depth = 0, type = 0;
    const idat = [];
    while (pos < png.length) {
        const len = png.readUInt32BE(pos), kind = png.toString("ascii", pos + 4, pos + 8);
        const body = png.subarray(pos + 8, pos + 8 + len);
        if (kind === "IHDR") { width = body.readUInt32BE(0); height = body.readUInt32BE(4); depth = body[8]; type = body[9]; }
        if (kind === "IDAT") idat.push(body);
        pos += 12 + len;
    }
    if (depth !== 8 || (type !== 2 && type !== 6)) return -1;
    const bpp = type === 6 ? 4 : 3, stride = width * bpp;
    const raw = zlib.inflateSync(Buffer.concat(idat));
    const rows = Buffer.alloc(stride * height);
    let prev = Buffer.alloc(stride);
    for (let y = 0; y < height; y++) {
        const f = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        const out = rows.subarray(y * stride, (y + 1) * stride);
        for (let x = 0; x < stride; x++) {
            const a = x >= bpp ? out[x - bpp] : 0, b = prev[x], c = x >= bpp ? prev[x - bpp] : 0;
            let v = line[x];
            if (f === 1) v += a; else if (f === 2) v += b; else if (f === 3) v += (a + b) >> 1;
            else if (f === 4) { const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
                                 v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c; }
            out[x] = v & 255;
        }
        prev = out;
    }
    const levels = new Set();
    for (let i = 0; i < rows.length; i += bpp * 7) levels.add((rows[i] + rows[i + 1] + rows[i + 2]) >> 4);
    return levels.size;
}

async function click(page, box, touch) {
    const x = box.x + box.width / 2, y = box.y + box.height / 2;
    if (touch) {
        const point = [{ x, y, id: 1 }];
        await page.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: point });
        await sleep(120);
        await page.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    } else {
        await page.send("Input.dispatchMouseEvent", { type: "mouseMoved", x, y });
        await page.send("Input.dispatchMouseEvent", { type: "mousePressed", x, y, button: "left", clickCount: 1 });
        await sleep(60);
        await page.send("Input.dispatchMouseEvent", { type: "mouseReleased", x, y, button: "left", clickCount: 1 });
    }
    await sleep(250);
}

async function pressUi(page, uiPath, touch, seconds = 30) {
    const box = await page.until(uiPath, `nineNights.uiBox(${JSON.stringify(uiPath)})`, seconds);
    await click(page, box, touch);
}

// From the page's loading to the tap that starts the game and its first frame.
async function tapToStart(page, touch) {
    await page.until("the tap-to-start screen", `document.getElementById("status").textContent === "Tap to start"`, 90);
    const box = await page.eval(`(() => { const r = document.getElementById("start").getBoundingClientRect();
        return { x: r.x, y: r.y, width: r.width, height: r.height }; })()`);
    await click(page, box, touch);
    return page.until("the first frame", "nineNights.started", 60);
}

function player(state) {
    const p = state.objects.find((o) => o.path === "Player");
    return p ? p.position : null;
}

async function walk(page, touch, size) {
    const before = player(await page.eval("nineNights.state()"));
    if (touch) {
        // A finger down on the on-screen stick, pushed forward.
        const stick = await page.until("the on-screen stick", "nineNights.uiBox('Canvas/Controls/Stick')", 10);
        const x = stick.x + stick.width / 2, y = stick.y + stick.height / 2;
        await page.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y, id: 7 }] });
        for (let k = 1; k <= 10; k++) {
            await page.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x, y: y - stick.height * 0.04 * k, id: 7 }] });
            await sleep(40);
        }
        await sleep(1800);
        await page.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    } else {
        const key = { key: "w", code: "KeyW", windowsVirtualKeyCode: 87, nativeVirtualKeyCode: 87 };
        await page.send("Input.dispatchKeyEvent", { type: "keyDown", ...key, text: "w" });
        await sleep(2000);
        await page.send("Input.dispatchKeyEvent", { type: "keyUp", ...key });
    }
    await sleep(300);
    const after = player(await page.eval("nineNights.state()"));
    return before && after ? Math.hypot(after[0] - before[0], after[2] - before[2]) : 0;
}

// The way from the menu to the first night, whichever of these panels comes up on the way.
const WAY = ["Canvas/PolicyPanel/Accept", "Canvas/ConsentPanel/Accept", "Canvas/Calibration/Done",
             "Canvas/Start/Play", "Canvas/Page1/Night 1", "Canvas/Page1/Selectbutton",
             "AdsManager/Advert/Ad/Interstitial/Close"];

async function toFirstNight(page, touch) {
    const end = Date.now() + 120000;
    const done = new Set();
    for (;;) {
        const s = await page.eval("(() => { const s = nineNights.state(); " +
            "const n = s.objects.find(o => o.path === 'Canvas/NightNumber' && o.activeInHierarchy); " +
            "const label = n && n.components.find(c => c.class === 'Label'); " +
            "return { scene: s.scene.name, night: label ? label.text : '' }; })()");
        if (s.night) return s;
        if (Date.now() > end) {
            await page.screenshot(path.join(opts.out, "no-first-night.png"));
            throw new Error("the first night did not start (scene " + s.scene + "; pressed " + [...done].join(", ") +
                            "); the page said: " + page.console.slice(-15).join(" | "));
        }
        let pressed = false;
        for (const p of WAY) {
            if (done.has(p) && !p.includes("Interstitial")) continue;
            const box = await page.eval(`nineNights.uiBox(${JSON.stringify(p)})`);
            if (box && box.width > 0) {
                if (process.env.NINENIGHTS_WEB_VERBOSE) {
                    console.log("  press " + p + " at " + JSON.stringify(box));
                    await page.screenshot(path.join(opts.out, `way-${done.size}.png`));
                }
                await click(page, box, touch);
                done.add(p);
                pressed = true;
                break;
            }
        }
        if (!pressed) await sleep(300);
    }
}

async function run() {
    const server = startAndRead("python3", [path.join(root, "scripts/web/serve.py"), opts.page, "--port", "0"],
                                /(http:\/\/127\.0\.0\.1:\d+\/)/, "stdout", { NINENIGHTS_WEB_QUIET: "1" });
    const base = await server;
    const profile = mkdtempSync(path.join(tmpdir(), "ninenights-chromium-"));
    const flags = ["--headless=new", "--remote-debugging-port=0", "--user-data-dir=" + profile,
                   "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
                   "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--disable-quic", "--disable-extensions",
                   "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                   "--window-size=1280,720", "about:blank"];
    if (process.getuid?.() === 0) flags.unshift("--no-sandbox");
    const browserWs = await startAndRead(findChromium(), flags, /DevTools listening on (ws:\/\/\S+)/, "stderr");
    const port = new URL(browserWs).port;
    const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
    const page = await Page.open(targets.find((t) => t.type === "page").webSocketDebuggerUrl);
    const figures = {};

    const sizes = [
        { name: "desktop", width: 1280, height: 720, mobile: false },
        { name: "phone-portrait", width: 390, height: 844, mobile: true },
        { name: "phone-landscape", width: 844, height: 390, mobile: true },
    ];
    for (const size of sizes.filter((z) => !opts.sizes || opts.sizes.split(",").includes(z.name))) {
        const touch = size.mobile;
        console.log(`-- ${size.name} ${size.width}x${size.height}`);
        await page.send("Emulation.setDeviceMetricsOverride",
                        { width: size.width, height: size.height, deviceScaleFactor: 1, mobile: size.mobile });
        await page.send("Emulation.setTouchEmulationEnabled", { enabled: touch, maxTouchPoints: 5 });
        // A fresh store for each size: the first visit's panels come up again.
        await page.send("Storage.clearDataForOrigin", { origin: base.replace(/\/$/, ""), storageTypes: "indexeddb" });
        page.console.length = 0;
        await page.load(() => page.send("Page.navigate", { url: base }));
        const started = await tapToStart(page, touch);
        const phases = await page.eval("nineNights.phases");
        check(started && phases.firstFrame > 0, `first frame ${phases.firstFrame} ms after navigating ` +
              `(ready ${phases.ready} ms, game ${started.game} ms, models ${started.models} ms)`);
        figures[size.name] = { phases, started };
        const audio = await page.eval("(() => { try { return Module.SDL2.audioContext.state; } catch (e) { return 'none'; } })()");
        check(audio === "running", "the tap started the sound (audio context " + audio + ")");
        const night = await toFirstNight(page, touch);
        check(night.night === "Night 1", `the first night starts in "${night.scene}" and says "${night.night}"`);
        // The night's opening cut takes the controls for a few seconds.
        await page.until("the player's controls", "(() => { const s = nineNights.state(); " +
            "const c = s.objects.find(o => o.path === 'Cuts/Intro'); return !c || !c.activeInHierarchy; })()", 30);
        await sleep(1500);
        // A slow machine may still be showing the night's first popup: try again a little later.
        let moved = 0;
        for (let attempt = 0; attempt < 3 && moved <= 0.5; attempt++) {
            if (attempt) await sleep(2000);
            moved = await walk(page, touch, size);
        }
        check(moved > 0.5, `${touch ? "the on-screen stick" : "the W key"} walks the player ${moved.toFixed(2)} m`);
        // A hidden tab freezes the game: its clock stands still until the tab shows again.
        const hide = (hidden) => page.eval(`Object.defineProperty(document, "hidden", { value: ${hidden}, ` +
            `configurable: true }); document.dispatchEvent(new Event("visibilitychange"))`);
        const gameTime = () => page.eval("nineNights.state().time.game");
        await hide(true);
        const hiddenAt = await gameTime();
        await sleep(1000);
        const stillAt = await gameTime();
        await hide(false);
        await sleep(1000);
        check(stillAt === hiddenAt && (await gameTime()) >= stillAt,
              `a hidden tab freezes the game (game time ${hiddenAt.toFixed(2)} s, then ${stillAt.toFixed(2)} s)`);
        const png = await page.screenshot(path.join(opts.out, `${size.name}.png`));
        const spread = pngSpread(png);
        check(spread > 8, `the screenshot is not blank (${spread} grey levels)`);
        const stored = await page.eval("nineNights.state().store");
        await page.eval("new Promise(r => { nineNights.persist(); setTimeout(r, 1500); })");

        page.console.length = 0;
        await page.load(() => page.send("Page.reload", {}));
        await tapToStart(page, touch);
        const again = await page.eval("nineNights.state().store");
        check(again.ConsentSet === stored.ConsentSet && again.ConsentSet !== undefined,
              `the consent answer survives a reload (ConsentSet ${again.ConsentSet})`);
        check(again.levelAt === stored.levelAt && again.levelAt !== undefined,
              `"levelAt" survives a reload (${again.levelAt})`);
        const kept = await page.eval(`(() => { const ls = (d) => { try { return Module.FS.readdir(d).length - 2; }
            catch (e) { return 0; } }; return { models: ls("/persist/.cache/ninenights/models"),
            sounds: ls("/persist/.cache/ninenights/sounds") }; })()`);
        check(kept.models > 0 && kept.sounds > 0,
              `the model and sound caches survive a reload (${kept.models} models, ${kept.sounds} in sounds)`);
        const panels = await page.eval("nineNights.uiBox('Canvas/ConsentPanel/Accept')");
        check(!panels, "the consent panel does not come up again");
        const errors = page.console.filter((l) => /^exception|Aborted|RuntimeError/.test(l));
        check(errors.length === 0, "no script errors" + (errors.length ? ": " + errors.slice(0, 3).join(" | ") : ""));
    }

    if (opts.bench > 0) {
        for (const size of [sizes[0], sizes[1]]) {
            await page.send("Emulation.setDeviceMetricsOverride",
                            { width: size.width, height: size.height, deviceScaleFactor: 1, mobile: size.mobile });
            await page.load(() => page.send("Page.navigate", { url: base + `?scene=3&level=0&start=1&bench=${opts.bench}` }));
            const report = await page.until("the benchmark", "nineNights.report", opts.bench + 120);
            const phases = await page.eval("nineNights.phases");
            figures[size.name] = { ...figures[size.name], bench: { ...report, phases } };
            console.log(`bench ${size.name}: ${report.fps.toFixed(1)} fps, p99 ${report.p99Ms.toFixed(1)} ms, ` +
                        `render scale ${Math.round(report.renderScale * 100)}%, first frame ${phases.firstFrame} ms`);
        }
    }
    writeFileSync(path.join(opts.out, "figures.json"), JSON.stringify(figures, null, 2));
    page.ws.close();
    const browser = children[children.length - 1];
    const gone = new Promise((r) => browser.once("exit", r));
    stopAll();
    await Promise.race([gone, sleep(5000)]);
    // The browser's helper processes may still be writing to its profile for a moment after it exits.
    for (let attempt = 0; attempt < 5; attempt++) {
        try {
            rmSync(profile, { recursive: true, force: true });
            break;
        } catch {
            await sleep(1000);
        }
    }
}

run().then(() => {
    console.log(failures ? `${failures} check(s) failed` : "all checks passed");
    process.exit(failures ? 1 : 0);
}, (e) => {
    console.error("FAIL " + (e.stack || e));
    process.exit(1);
});
