'use strict';
// The screen's size and full screen. The style shows the screen at 4:3 as large as it fits;
// here it is brought down to a whole number of device pixels per display line where that
// costs little, so that every line is as tall as the next. Full screen is the screen alone,
// or the whole page where the on-page keys are shown, so that they stay at hand.
(() => {
  const displayLines = 350;
  // The most of the screen's height given up to show every line equally tall.
  const snapLoss = 0.15;
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const monitor = $('monitor');
  const button = $('fullscreen');

  // The screen's height as the style fits it, from the room it has: its width at 4:3 and,
  // where the page fits the window, the height of its cell.
  function fittedHeight() {
    const bezels = canvas.offsetWidth - canvas.clientWidth;
    const height = ((monitor.clientWidth - bezels) * 3) / 4;
    if (getComputedStyle(monitor).containerType !== 'size') return height;
    return Math.min(height, monitor.clientHeight - bezels);
  }

  function fit() {
    const fitted = fittedHeight();
    const scale = window.devicePixelRatio || 1;
    const whole = (Math.floor((fitted * scale) / displayLines) * displayLines) / scale;
    const height = whole > 0 && whole >= fitted * (1 - snapLoss) ? whole : fitted;
    canvas.style.height = `${height}px`;
    canvas.style.width = `${(height * 4) / 3}px`;
  }
  // Sized after the observer's turn, so that a resize it makes is seen on the next one.
  new ResizeObserver(() => requestAnimationFrame(fit)).observe(monitor);

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
      return;
    }
    const keypadShown = document.body.classList.contains('keypad-shown');
    // Refused (no gesture of the user's, a frame that may not), the page stays as it is.
    (keypadShown ? document.documentElement : monitor).requestFullscreen().catch(() => {});
  }

  if (!document.fullscreenEnabled) {
    button.hidden = true;
    return;
  }
  button.addEventListener('click', toggleFullscreen);
  document.addEventListener('fullscreenchange', () => {
    button.setAttribute('aria-pressed', String(Boolean(document.fullscreenElement)));
    canvas.focus();
  });
  // Alt+Enter, as in the window; the editor gets no key from it there either.
  window.addEventListener('keydown', (event) => {
    if (event.altKey && !event.repeat && (event.code === 'Enter' || event.code === 'NumpadEnter')) {
      toggleFullscreen();
    }
  });
})();
