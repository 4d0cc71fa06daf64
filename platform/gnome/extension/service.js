// The shell side of Vidurara on GNOME Wayland: the service on the session bus that ties
// the pieces together (monitors.js, image-layer.js, input-reporter.js), shared by both
// extension formats. The build puts a format's imports before the pieces and its entry
// points after them (see CMakeLists.txt); each piece is a function that is handed the
// imports it uses and returns its class.
//
// A thin adapter: it reports the pointer, the modifiers and the buttons and the
// monitors' places and scales, and shows the image the program drew. Everything else
// stays in the program.
//
// Positions are stage units. Mutter lays monitors out either in physical pixels (a
// stage unit is a monitor pixel everywhere) or, with its scaled framebuffers, in
// logical pixels (a stage unit is `scale` monitor pixels): each monitor is reported with
// its stage rectangle, its scale and its pixels per stage unit, and an image is shown
// pixel for pixel on the monitor it is placed on.
function makeService(modules) {
    const {Gio, GLib} = modules;
    const Monitors = makeMonitors(modules);
    const ImageLayer = makeImageLayer(modules);
    const InputReporter = makeInputReporter(modules);

    const BUS_NAME = 'org.vidurara.Vidurara.Shell';
    const OBJECT_PATH = '/org/vidurara/Vidurara/Shell';
    const INTERFACE_NAME = 'org.vidurara.Vidurara.Shell';
    const ERROR_INVALID = 'org.vidurara.Vidurara.Shell.Error.InvalidArgs';
    const ERROR_VERSION = 'org.vidurara.Vidurara.Shell.Error.VersionMismatch';
    const ERROR_DENIED = 'org.freedesktop.DBus.Error.AccessDenied';

    // The program's version this extension was built with: the two speak one interface.
    const VERSION = '@VIDURARA_VERSION@';

    // Largest image side accepted: the largest ring the Preferences offer (200 pixels
    // across, 8 thick, with room for its smoothed edges) at the largest scale mutter
    // gives a monitor (4). Coordinates are 16-bit, as windows have everywhere else.
    const MAX_SIDE = 1024;
    const MAX_COORD = 32767;

    // The interface, from the one XML file that the program's proxy is generated from too.
    const INTERFACE_XML = `@VIDURARA_INTERFACE_XML@`;

    function inRange(value, low, high) {
        return Number.isInteger(value) && value >= low && value <= high;
    }

    return class ViduraraShellService {
        enable() {
            this._client = null;
            this._clientWatchId = 0;
            this._monitors = new Monitors(() => this._monitorsChanged());
            this._layer = new ImageLayer(this._monitors);
            this._input = new InputReporter(this._layer, this._monitors,
                state => this._emit('PointerChanged', new GLib.Variant('(iibbbu)', state)));

            this._connection = null;
            this._dbus = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
            this._nameId = Gio.bus_own_name(Gio.BusType.SESSION, BUS_NAME,
                Gio.BusNameOwnerFlags.NONE,
                connection => {
                    this._connection = connection;
                    this._dbus.export(connection, OBJECT_PATH);
                }, null, null);
        }

        disable() {
            this._unregister();
            this._monitors.destroy();
            if (this._connection) {
                this._dbus.unexport();
                this._connection = null;
            }
            Gio.bus_unown_name(this._nameId);
            this._nameId = 0;
            this._dbus = null;
            this._layer.destroy();
            this._layer = null;
            this._input = null;
            this._monitors = null;
        }

        // One client at a time, the program that registered: nothing about the pointer,
        // the keys or the buttons leaves the shell before, and everything goes to it
        // alone. The registration ends when it leaves the bus.
        _allowed(invocation) {
            if (this._client && invocation.get_sender() === this._client)
                return true;
            invocation.return_dbus_error(ERROR_DENIED,
                'only the registered Vidurara program may call this');
            return false;
        }

        RegisterAsync(params, invocation) {
            const [version] = params;
            const sender = invocation.get_sender();
            if (this._client && sender !== this._client) {
                invocation.return_dbus_error(ERROR_DENIED, 'another program is registered');
                return;
            }
            if (version !== VERSION) {
                invocation.return_dbus_error(ERROR_VERSION, VERSION);
                return;
            }
            if (!this._client) {
                this._client = sender;
                this._clientWatchId = Gio.bus_watch_name_on_connection(this._connection, sender,
                    Gio.BusNameWatcherFlags.NONE, null, () => this._unregister());
                this._input.start();
            }
            invocation.return_value(new GLib.Variant('(s)', [VERSION]));
        }

        _unregister() {
            this._input.stop();
            if (this._clientWatchId)
                Gio.bus_unwatch_name(this._clientWatchId);
            this._clientWatchId = 0;
            this._client = null;
            this._hideImage();
        }

        _emit(name, variant) {
            if (this._client && this._connection) {
                this._connection.emit_signal(this._client, OBJECT_PATH, INTERFACE_NAME, name,
                    variant);
            }
        }

        GetPointerAsync(params, invocation) {
            if (this._allowed(invocation))
                invocation.return_value(new GLib.Variant('(iibbbu)', this._input.readState(null)));
        }

        GetMonitorsAsync(params, invocation) {
            if (this._allowed(invocation))
                invocation.return_value(new GLib.Variant('(a(iiiidd))', [this._monitors.list()]));
        }

        _monitorsChanged() {
            this._layer.place();
            const monitors = this._monitors.changedSinceSaid();
            if (monitors)
                this._emit('MonitorsChanged', new GLib.Variant('(a(iiiidd))', [monitors]));
        }

        // The pixels come through a file of exactly `stride` × `height` bytes: a message
        // of the bus, which arrives whole, stays small. The file is mapped, not read: a
        // read leaves a buffer per image on the heap until the next collection, and the
        // heap keeps what the collection frees, so the shell grew with every image shown.
        // A mapped file that its sender shrinks would bring the shell down on the next
        // access, so only a file sealed against shrinking is mapped: JavaScript cannot ask
        // for the seals, but a file so sealed refuses to be made one byte shorter.
        _readPixels(invocation, index, size) {
            const fds = invocation.get_message().get_unix_fd_list();
            if (!fds || index < 0 || index >= fds.get_length())
                throw new Error('no file of pixels');
            const fd = fds.get(index);
            try {
                const stream = Gio.File.new_for_path(`/proc/self/fd/${fd}`).open_readwrite(null);
                try {
                    const length = stream.query_info('standard::size', null).get_size();
                    if (length !== size)
                        throw new Error(`the file of pixels holds ${length} bytes, not ${size}`);
                    let shrinks = true;
                    try {
                        stream.truncate(size - 1, null);
                    } catch (e) {
                        shrinks = !e.matches(Gio.IOErrorEnum, Gio.IOErrorEnum.PERMISSION_DENIED);
                    }
                    if (shrinks)
                        throw new Error('the pixels must come in a memory file sealed against shrinking');
                } finally {
                    stream.close(null);
                }
                // The mapping goes with the last reference to it (the wrapper's included).
                return GLib.MappedFile.new_from_fd(fd, false).get_bytes();
            } finally {
                GLib.close(fd);
            }
        }

        ShowImageAsync(params, invocation) {
            if (!this._allowed(invocation))
                return;
            const [x, y, anchorX, anchorY, width, height, stride, index] = params;
            if (!inRange(x, -MAX_COORD, MAX_COORD) || !inRange(y, -MAX_COORD, MAX_COORD) ||
                !inRange(width, 1, MAX_SIDE) || !inRange(height, 1, MAX_SIDE) ||
                !inRange(anchorX, 0, width) || !inRange(anchorY, 0, height) ||
                !inRange(stride, width * 4, width * 4 + 64)) {
                invocation.return_dbus_error(ERROR_INVALID,
                    `an image of 1 to ${MAX_SIDE} pixels a side, rows of 4 bytes a pixel ` +
                    `and at most 64 more, its anchor inside it, at most ${MAX_COORD} pixels ` +
                    'from the origin');
                return;
            }
            try {
                const pixels = this._readPixels(invocation, index, stride * height);
                this._layer.show(pixels, width, height, stride, [anchorX, anchorY], [x, y]);
            } catch (e) {
                invocation.return_dbus_error(ERROR_INVALID, e.message);
                return;
            }
            this._input.forgetFollowing();
            invocation.return_value(null);
        }

        MoveImageAsync(params, invocation) {
            if (!this._allowed(invocation))
                return;
            const [x, y] = params;
            if (!inRange(x, -MAX_COORD, MAX_COORD) || !inRange(y, -MAX_COORD, MAX_COORD)) {
                invocation.return_dbus_error(ERROR_INVALID,
                    `a position at most ${MAX_COORD} pixels from the origin`);
                return;
            }
            this._input.forgetFollowing();
            this._layer.moveTo([x, y]);
            invocation.return_value(null);
        }

        HideImageAsync(params, invocation) {
            if (!this._allowed(invocation))
                return;
            this._hideImage();
            invocation.return_value(null);
        }

        _hideImage() {
            this._input.forgetFollowing();
            this._layer.hide();
        }

        FollowPointerAsync(params, invocation) {
            if (!this._allowed(invocation))
                return;
            const [pointer, anchor, centre, area, origin, ratio, logical, device] = params;
            const points = [...pointer, ...anchor, ...centre, ...area, ...origin];
            if (!points.every(v => inRange(v, -MAX_COORD, MAX_COORD)) ||
                !(ratio >= 0.25 && ratio <= 16) || logical.length > 16 || device.length > 16 ||
                !this._layer.shown) {
                invocation.return_dbus_error(ERROR_INVALID,
                    'positions at most 32767 pixels from the origin, a ratio of 0.25 to 16, ' +
                    'at most 16 rectangles, an image shown');
                return;
            }
            this._input.follow(pointer, anchor, centre, area, origin, ratio, logical, device);
            invocation.return_value(null);
        }

        StopFollowingAsync(params, invocation) {
            if (!this._allowed(invocation))
                return;
            // The moves followed since the last report are reported now, before the answer.
            const moved = this._input.stopFollowing();
            const [x, y] = this._input.state ?? [0, 0];
            invocation.return_value(new GLib.Variant('(bii)', [moved, x, y]));
        }
    };
}
