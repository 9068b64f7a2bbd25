// The page around the game: the tap that starts it (and so lets it play sound), its saves kept in the
// browser's IndexedDB, a hidden tab freezing it, and what the tests and the benchmark read from it.
//
// Query parameters: scene=N|NAME, level=N (0-8), bench=SECONDS (report the frame times after that much
// run time), verbose=1 (the log's info lines in the console too), start=1 (start without waiting for a tap; no sound until one comes).
"use strict";

(function () {
    const query = new URLSearchParams(location.search);
    const startEl = document.getElementById("start");
    const statusEl = document.getElementById("status");
    const canvas = document.getElementById("canvas");
    const t0 = performance.now();
    // The game's saves, settings and caches live under this folder, kept in IndexedDB.
    const PERSIST = "/persist";

    const page = {
        phases: { page: Math.round(t0) },
        started: null, // the game's start-up phases once its first frame is shown
        report: null,  // the benchmark's figures
        errors: [],
        syncs: 0,
        state() {
            if (!page.started) return null;
            return JSON.parse(Module.UTF8ToString(Module._nn_web_state()));
        },
        // Where an interface element is on the page, in CSS pixels; null while it is not shown.
        uiBox(path) {
            if (!page.started) return null;
            const text = Module.ccall("nn_web_ui_box", "string", ["string"], [path]);
            const box = JSON.parse(text);
            if (!box) return null;
            const k = canvas.clientWidth / canvas.width;
            return { x: box.x * k, y: box.y * k, width: box.width * k, height: box.height * k };
        },
        persist,
    };
    window.nineNights = page;

    let syncing = false;
    let again = false;
    // Writes what changed in the game's folder to IndexedDB; a call during a write asks for another.
    function persist() {
        if (!Module.FS || !page.started) return;
        if (syncing) { again = true; return; }
        syncing = true;
        Module.FS.syncfs(false, (err) => {
            syncing = false;
            page.syncs++;
            if (err) console.error("ninenights: saving to IndexedDB failed: " + err);
            if (again) { again = false; persist(); }
        });
    }

    function setStatus(text, cls) {
        statusEl.textContent = text;
        startEl.className = cls || "";
    }

    function args() {
        // Whether the network is there the game asks the browser each time (navigator.onLine).
        const a = ["--width", String(Math.max(320, innerWidth)), "--height", String(Math.max(180, innerHeight))];
        if (query.has("scene")) a.push("--scene", query.get("scene"));
        if (query.has("level")) a.push("--level", query.get("level"));
        if (query.has("bench")) a.push("--seconds", query.get("bench"));
        if (query.get("verbose") === "1") a.push("--verbose");
        return a;
    }

    let started = false;
    function start(event) {
        if (started || startEl.classList.contains("loading") || startEl.classList.contains("failed")) return;
        started = true;
        page.phases.tap = Math.round(performance.now() - t0);
        startEl.style.display = "none";
        canvas.focus();
        // Only a tap may ask for the full screen; a phone gets it, a desktop keeps its window.
        const touch = event && (event.pointerType === "touch" || event.type === "touchend");
        if (touch && document.documentElement.requestFullscreen)
            document.documentElement.requestFullscreen({ navigationUI: "hide" }).catch(() => {});
        // Inside the tap: the game's sound device is made now, and so may play.
        Module.callMain(args());
    }
    startEl.addEventListener("pointerup", start);
    startEl.addEventListener("keydown", start);
    document.addEventListener("keydown", (e) => { if (startEl.style.display !== "none") start(e); });

    // A hidden page freezes the game as a lost focus does, and its saves are written out at once.
    document.addEventListener("visibilitychange", () => {
        if (!page.started) return;
        Module._nn_web_suspend(document.hidden ? 1 : 0);
        if (document.hidden) persist();
    });
    addEventListener("pagehide", () => persist());
    // And within seconds of any change otherwise (a sync with nothing changed writes nothing).
    setInterval(persist, 2000);

    window.Module = {
        canvas,
        noInitialRun: true,
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
        preRun: [() => {
            const FS = Module.FS;
            FS.mkdir(PERSIST);
            FS.mount(Module.IDBFS, {}, PERSIST);
            // Every folder the game keeps follows the home folder (XDG defaults).
            Module.ENV.HOME = PERSIST;
            Module.addRunDependency("persist");
            FS.syncfs(true, (err) => {
                if (err) console.error("ninenights: reading IndexedDB failed: " + err);
                page.phases.restored = Math.round(performance.now() - t0);
                Module.removeRunDependency("persist");
            });
        }],
        onRuntimeInitialized: () => {
            page.phases.ready = Math.round(performance.now() - t0);
            setStatus("Tap to start");
            if (query.get("start") === "1") start(null);
        },
        onGameStarted: (phases) => {
            page.started = phases;
            page.phases.firstFrame = Math.round(performance.now() - t0);
            console.log("ninenights: first frame at " + page.phases.firstFrame + " ms " + JSON.stringify(phases));
        },
        onGameReport: (report) => {
            page.report = report;
            console.log("ninenights: report " + JSON.stringify(report));
        },
        onAbort: (what) => {
            page.errors.push(String(what));
            startEl.style.display = "";
            setStatus("The game stopped: " + what, "failed");
        },
        setStatus: (text) => {
            // Emscripten's download progress: "Downloading data... (x/y)"
            if (text && !started) setStatus(text.replace(/\(([0-9]+)\/([0-9]+)\)/, (_, a, b) =>
                "(" + Math.round(100 * a / b) + "%)"), "loading");
        },
    };
})();
