'use strict';
// The on-page keys, for a screen with no keyboard: shown where the pointer is coarse (touch)
// or by the "On-page keys" button. Each key is a KeyboardEvent with the code and key that a
// PC keyboard's key gives, dispatched from the key so that the page takes it as it takes a
// typed key (web/page.js). A held direction key repeats as a held key does. The name field
// is where the device's own keyboard types: what it types goes on as key events with no
// code, as a soft keyboard's keys come.
(() => {
  const repeatDelayMs = 500;
  const repeatEveryMs = 40;
  const $ = (id) => document.getElementById(id);

  // [code, key, shown, name]; the directions as the keypad's, Num Lock off, round Enter.
  const directions = [
    ['Home', 'Home', '↖', 'Up and left (Home)'],
    ['ArrowUp', 'ArrowUp', '↑', 'Up'],
    ['PageUp', 'PageUp', '↗', 'Up and right (PgUp)'],
    ['ArrowLeft', 'ArrowLeft', '←', 'Left'],
    null,
    ['ArrowRight', 'ArrowRight', '→', 'Right'],
    ['End', 'End', '↙', 'Down and left (End)'],
    ['ArrowDown', 'ArrowDown', '↓', 'Down'],
    ['PageDown', 'PageDown', '↘', 'Down and right (PgDn)'],
  ];
  // The letter commands, [letter, what it does], by the screen they belong to.
  const commands = [
    ['Main screen', [['g', 'end'], ['h', 'help'], ['p', 'palette'], ['r', 'restore'],
      ['w', 'save'], ['z', 'zoom']]],
    ['ZOOM Edit Mode', [['b', 'pen down'], ['c', 'colour'], ['f', 'fetch'], ['j', 'pen up'],
      ['l', 'leave'], ['s', 'save']]],
    ['Prompt', [['y', 'yes'], ['n', 'no']]],
  ];

  function send(target, type, init) {
    target.dispatchEvent(new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init }));
  }

  function tap(target, init) {
    send(target, 'keydown', init);
    send(target, 'keyup', init);
  }

  // The two left Shifts alone that make the capture.
  function capture(target) {
    for (let i = 0; i < 2; ++i) {
      send(target, 'keydown', { code: 'ShiftLeft', key: 'Shift', shiftKey: true });
      send(target, 'keyup', { code: 'ShiftLeft', key: 'Shift' });
    }
  }

  // shown: the key's text, or its text and nodes.
  function keyButton(shown, name) {
    const button = document.createElement('button');
    button.type = 'button';
    button.append(...[].concat(shown));
    if (name) button.setAttribute('aria-label', name);
    // The focus stays where it was (the screen, or the name field with the device's keyboard
    // open), and no mouse events follow a touch.
    button.addEventListener('pointerdown', (event) => event.preventDefault());
    button.addEventListener('contextmenu', (event) => event.preventDefault());
    return button;
  }

  // A key pressed by a click (a tap, or a keyboard's or screen reader's activation).
  function clickKey(shown, name, press) {
    const button = keyButton(shown, name);
    button.addEventListener('click', () => press(button));
    return button;
  }

  // A key held while the pointer holds it: down, after a delay repeats marked as such, up
  // when the pointer lets go, is taken away, or leaves the key.
  function heldKey([code, key, shown, name]) {
    const button = keyButton(shown, name);
    const init = { code, key };
    let pointer = null;
    let timer = 0;
    const release = (event) => {
      if (pointer === null || event.pointerId !== pointer) return;
      pointer = null;
      clearTimeout(timer);
      send(button, 'keyup', init);
    };
    button.addEventListener('pointerdown', (event) => {
      if (pointer !== null || event.button > 0) return;
      pointer = event.pointerId;
      // A touch is otherwise held by the key it began on, and would never leave it.
      if (button.hasPointerCapture(pointer)) button.releasePointerCapture(pointer);
      send(button, 'keydown', init);
      const repeat = () => {
        send(button, 'keydown', { ...init, repeat: true });
        timer = setTimeout(repeat, repeatEveryMs);
      };
      timer = setTimeout(repeat, repeatDelayMs);
    });
    for (const type of ['pointerup', 'pointercancel', 'pointerleave']) {
      button.addEventListener(type, release);
    }
    // An activation with no pointer (a keyboard's, a screen reader's) is one press.
    button.addEventListener('click', (event) => {
      if (event.detail === 0 && pointer === null) tap(button, init);
    });
    return button;
  }

  function group(label, className, children) {
    const box = document.createElement('div');
    box.className = className;
    box.setAttribute('role', 'group');
    box.setAttribute('aria-label', label);
    box.append(...children);
    return box;
  }

  // A key whose code and key are its name (Enter, Backspace).
  function namedKey(shown, name) {
    return clickKey(shown, name === shown ? null : name,
      (button) => tap(button, { code: name, key: name }));
  }

  function letterKey([letter, does]) {
    const code = `Key${letter.toUpperCase()}`;
    const small = document.createElement('small');
    small.textContent = does;
    return clickKey([letter, small], `${letter}: ${does}`,
      (button) => tap(button, { code, key: letter }));
  }

  // The name field: the device's keyboard types here, and each character it gives goes on
  // as a key of its own. A composition (a word being suggested) goes on once it is done.
  function nameField() {
    const input = document.createElement('input');
    input.id = 'type-in';
    input.type = 'text';
    input.autocomplete = 'off';
    input.spellcheck = false;
    input.setAttribute('autocapitalize', 'none');
    input.setAttribute('autocorrect', 'off');
    input.setAttribute('enterkeyhint', 'enter');
    input.placeholder = 'a name';
    const typeOn = () => {
      const text = input.value;
      input.value = '';
      for (const character of text) tap(input, { code: '', key: character });
    };
    // A soft keyboard's "key being composed" is no key: what it types comes as input.
    input.addEventListener('keydown', (event) => {
      if (event.isComposing || event.keyCode === 229) event.stopPropagation();
    });
    input.addEventListener('input', (event) => {
      if (!event.isComposing) typeOn();
    });
    input.addEventListener('compositionend', typeOn);
    // Backspace on the empty field comes as an edit, not as a key, from some keyboards.
    input.addEventListener('beforeinput', (event) => {
      if (event.inputType === 'deleteContentBackward' && input.value === '') {
        event.preventDefault();
        tap(input, { code: '', key: 'Backspace' });
      }
    });
    const label = document.createElement('label');
    label.append('Type', input);
    return label;
  }

  function build() {
    const keypad = document.createElement('section');
    keypad.id = 'keypad';
    keypad.setAttribute('aria-label', 'On-page keys');
    const enter = namedKey('↵', 'Enter');
    const pad = group('Move', 'pad', directions.map((key) => (key ? heldKey(key) : enter)));
    const side = group('Keys', 'side', [
      namedKey('Backspace', 'Backspace'),
      clickKey('Capture', 'Capture the screen (left Shift twice)', capture),
      clickKey('Ctrl+Break', null, () => $('ctrl-break').click()),
      clickKey('Ctrl+NumLock', null, () => $('ctrl-numlock').click()),
    ]);
    keypad.append(group('Move and keys', 'row', [pad, side]));
    for (const [label, keys] of commands) {
      const row = group(label, 'row', keys.map(letterKey));
      // Names are typed at the prompt.
      if (label === 'Prompt') row.append(nameField());
      keypad.append(row);
    }
    $('monitor').after(keypad);
    return keypad;
  }

  const keypad = build();
  const toggle = $('show-keypad');
  const coarse = window.matchMedia('(pointer: coarse)');
  let chosen = null;  // the user's choice by the button, once made
  function show() {
    const shown = chosen === null ? coarse.matches : chosen;
    keypad.hidden = !shown;
    document.body.classList.toggle('keypad-shown', shown);
    toggle.setAttribute('aria-pressed', String(shown));
  }
  toggle.addEventListener('click', () => {
    chosen = keypad.hidden;
    show();
    $('screen').focus();
  });
  coarse.addEventListener('change', show);
  show();
})();
