// SDL's Web Audio code calls these helpers of the runtime from its inline JavaScript; a
// dependency of one of our functions makes the linker keep them.
mergeInto(LibraryManager.library, {
  hoopland_keep_audio_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  hoopland_keep_audio_helpers: function () {},
});
