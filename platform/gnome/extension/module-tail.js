
const ViduraraShellService = makeService({Clutter, Cogl, Gio, GLib, Meta, St, Main});

export default class ViduraraExtension extends Extension {
    enable() {
        this._service = new ViduraraShellService();
        this._service.enable();
    }

    disable() {
        this._service.disable();
        this._service = null;
    }
}
