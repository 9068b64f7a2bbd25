// The game's calls into its page (see page.js).
mergeInto(LibraryManager.library, {
    // What the sound library's JavaScript calls without saying so.
    nn_page_started__deps: ["$autoResumeAudioContext", "$dynCall"],
    nn_page_started: function(phases) {
        if (Module.onGameStarted) Module.onGameStarted(JSON.parse(UTF8ToString(phases)));
    },
    nn_page_report: function(report) {
        if (Module.onGameReport) Module.onGameReport(JSON.parse(UTF8ToString(report)));
    },
});
