// GNOME Shell 40 to 44: a script whose init() the shell calls once.
'use strict';
const {Clutter, Cogl, Gio, GLib, Meta, St} = imports.gi;
const Main = imports.ui.main;

