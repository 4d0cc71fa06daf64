
const ViduraraShellService = makeService({Clutter, Cogl, Gio, GLib, Meta, St, Main});
let service = null;

function init() {
}

function enable() {
    service = new ViduraraShellService();
    service.enable();
}

function disable() {
    service.disable();
    service = null;
}
