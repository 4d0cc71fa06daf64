// The shell side of Vidurara on GNOME Wayland, shared by both extension formats: the
// build puts a format's imports before this text and its entry points after it (see
// CMakeLists.txt). It expects Clutter, Cogl, Gio, GLib, Meta, St and Main in scope.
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

const BUS_NAME = 'org.vidurara.Vidurara.Shell';
const OBJECT_PATH = '/org/vidurara/Vidurara/Shell';
const INTERFACE_NAME = 'org.vidurara.Vidurara.Shell';
const ERROR_INVALID = 'org.vidurara.Vidurara.Shell.Error.InvalidArgs';
const ERROR_VERSION = 'org.vidurara.Vidurara.Shell.Error.VersionMismatch';
const ERROR_DENIED = 'org.freedesktop.DBus.Error.AccessDenied';

// The program's version this extension was built with: the two speak one interface.
const VERSION = '@VIDURARA_VERSION@';

// Largest image side accepted: the largest ring the Preferences offer (200 pixels
// across, 8 thick, with room for its smoothed edges) at the largest scale mutter gives
// a monitor (4). Coordinates are 16-bit, as windows have everywhere else.
const MAX_SIDE = 1024;
const MAX_COORD = 32767;

// The interface, from the one XML file that the program's proxy is generated from too.
const INTERFACE_XML = `@VIDURARA_INTERFACE_XML@`;

// Modifier and button bits of the pointer state (X11's, which Clutter keeps).
const SHIFT_MASK = 1 << 0;
const CONTROL_MASK = 1 << 2;
const ALT_MASK = 1 << 3;
const BUTTON1_MASK = 1 << 8;
const BUTTON2_MASK = 1 << 9;
const BUTTON3_MASK = 1 << 10;

// The modifier each of these keys holds down.
const MODIFIER_KEYS = new Map([
    [Clutter.KEY_Control_L, CONTROL_MASK], [Clutter.KEY_Control_R, CONTROL_MASK],
    [Clutter.KEY_Shift_L, SHIFT_MASK], [Clutter.KEY_Shift_R, SHIFT_MASK],
    [Clutter.KEY_Alt_L, ALT_MASK], [Clutter.KEY_Alt_R, ALT_MASK],
]);

function isNativeBackend() {
    if (Meta.is_wayland_compositor)
        return Meta.is_wayland_compositor();
    // Mutter 50 has only the native back end and no longer says which it runs.
    if (!global.context.get_compositor_type)
        return true;
    return global.context.get_compositor_type() === Meta.CompositorType.WAYLAND;
}

function inRange(value, low, high) {
    return Number.isInteger(value) && value >= low && value <= high;
}

function inRects(rects, x, y) {
    return rects.some(([rx, ry, w, h]) => x >= rx && x < rx + w && y >= ry && y < ry + h);
}

var ViduraraShellService = class {
    enable() {
        // The native back end's pointer mask has middle and right the other way round
        // from X11's; the buttons reported are X11's (bit 0 left, 1 middle, 2 right).
        this._swapMiddleRight = isNativeBackend();
        this._state = null;
        this._client = null;
        this._clientWatchId = 0;
        this._watchId = 0;
        this._follow = null;
        this._followMoved = false;

        // The stage views that tell the pixels per stage unit may follow the monitors
        // only later: the monitors are read again once the shell is idle, and said
        // each time they differ from what was said.
        this._saidMonitors = JSON.stringify(this._monitorList());
        this._monitorsIdleId = 0;
        this._monitorsChangedId = Main.layoutManager.connect('monitors-changed', () => {
            this._monitorsChanged();
            if (!this._monitorsIdleId) {
                this._monitorsIdleId = GLib.idle_add(GLib.PRIORITY_LOW, () => {
                    this._monitorsIdleId = 0;
                    this._monitorsChanged();
                    return GLib.SOURCE_REMOVE;
                });
            }
        });

        // Two contents, reused: the ring and its flash, or the ring before and after a
        // chord hid it, are shown again without a new texture, and a new image replaces
        // the texture of the one shown longest ago, so that nothing waits for the
        // garbage collector.
        this._contents = [0, 1].map(() => ({
            content: St.ImageContent.new_with_preferred_size(1, 1),
            pixels: null, width: 0, height: 0, stride: 0,
        }));
        this._actor = new Clutter.Actor({reactive: false, visible: false});
        this._imageWidth = 0;
        this._imageHeight = 0;
        this._anchor = [0, 0];
        this._at = [0, 0];
        this._actor.set_content_scaling_filters(Clutter.ScalingFilter.NEAREST,
            Clutter.ScalingFilter.NEAREST);
        Main.layoutManager.uiGroup.add_child(this._actor);
        this._restack();
        // Nothing of ours shows over the lock screen while it comes and goes.
        this._shieldId = Main.layoutManager.screenShieldGroup.connect('notify::visible',
            () => this._showActor());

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
        Main.layoutManager.disconnect(this._monitorsChangedId);
        this._monitorsChangedId = 0;
        if (this._monitorsIdleId)
            GLib.source_remove(this._monitorsIdleId);
        this._monitorsIdleId = 0;
        Main.layoutManager.screenShieldGroup.disconnect(this._shieldId);
        this._shieldId = 0;
        if (this._connection) {
            this._dbus.unexport();
            this._connection = null;
        }
        Gio.bus_unown_name(this._nameId);
        this._nameId = 0;
        this._dbus = null;
        this._actor.destroy();
        this._actor = null;
        this._contents = null;
    }

    // Above every window and the shell's panels, below its modal dialogs (a password
    // prompt, the log-out dialog) and whatever the shell puts above those.
    _restack() {
        Main.layoutManager.uiGroup.set_child_below_sibling(this._actor,
            Main.layoutManager.modalDialogGroup);
    }

    _showActor() {
        this._actor.visible = this._imageWidth > 0 &&
            !Main.layoutManager.screenShieldGroup.visible;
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
            this._state = this._readState(null);
            this._idleMonitor = global.backend.get_core_idle_monitor();
            this._armWatch();
        }
        invocation.return_value(new GLib.Variant('(s)', [VERSION]));
    }

    _unregister() {
        if (this._watchId)
            this._idleMonitor.remove_watch(this._watchId);
        this._watchId = 0;
        this._idleMonitor = null;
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

    // Every input event resets the core idle monitor, which calls a user-active
    // watch at once, while the event is being handled: no timer runs, and a press
    // is seen even when its release follows before the next report.
    _armWatch() {
        // The watch fires once; a fault in one report must not end the reports.
        this._watchId = this._idleMonitor.add_user_active_watch(() => {
            this._watchId = 0;
            try {
                this._onInput();
            } finally {
                if (this._client)
                    this._armWatch();
            }
        });
    }

    _onInput() {
        const state = this._readState(Clutter.get_current_event());
        if (state.every((value, i) => value === this._state[i]))
            return;
        // Only the pointer moved, and the same image would only move: it moves here,
        // in this frame, and the program is not woken.
        if (this._follow && state.every((value, i) => i < 2 || value === this._state[i]) &&
            this._followTo(state[0], state[1])) {
            this._state = state;
            return;
        }
        this._follow = null;
        this._state = state;
        this._emit('PointerChanged', new GLib.Variant('(iibbbu)', state));
    }

    // The state as it is once `event` has happened, or now. The seat's
    // state may already be ahead of the event being handled, as when a chord is
    // released before the shell gets to its presses: the event's own state is the
    // state at that event. Whether it includes the key or button that the event
    // presses or releases differs between backends, so that one is set or cleared.
    _readState(event) {
        const [x, y, pointerMask] = global.get_pointer();
        const mask = event ? event.get_state() : pointerMask;
        let buttons = 0;
        if (mask & BUTTON1_MASK)
            buttons |= 1;
        if (mask & (this._swapMiddleRight ? BUTTON3_MASK : BUTTON2_MASK))
            buttons |= 2;
        if (mask & (this._swapMiddleRight ? BUTTON2_MASK : BUTTON3_MASK))
            buttons |= 4;
        let modifiers = mask & (CONTROL_MASK | SHIFT_MASK | ALT_MASK);
        const type = event ? event.type() : Clutter.EventType.NOTHING;
        if (type === Clutter.EventType.KEY_PRESS || type === Clutter.EventType.KEY_RELEASE) {
            const modifier = MODIFIER_KEYS.get(event.get_key_symbol()) ?? 0;
            modifiers = type === Clutter.EventType.KEY_PRESS
                ? modifiers | modifier : modifiers & ~modifier;
        } else if (type === Clutter.EventType.BUTTON_PRESS ||
                   type === Clutter.EventType.BUTTON_RELEASE) {
            // Event buttons are numbered as X11's: 1 left, 2 middle, 3 right.
            const button = event.get_button();
            const bit = button >= 1 && button <= 32 ? 1 << (button - 1) : 0;
            buttons = type === Clutter.EventType.BUTTON_PRESS ? buttons | bit : buttons & ~bit;
        }
        return [x, y, (modifiers & CONTROL_MASK) !== 0, (modifiers & SHIFT_MASK) !== 0,
            (modifiers & ALT_MASK) !== 0, buttons >>> 0];
    }

    GetPointerAsync(params, invocation) {
        if (this._allowed(invocation))
            invocation.return_value(new GLib.Variant('(iibbbu)', this._readState(null)));
    }

    // A stage view per monitor draws it; the view's scale is the monitor's pixels per
    // stage unit (the monitor's scale in the logical layout, 1 in the physical one).
    // Read when needed: the views come after the extension is enabled, and a few
    // monitors cost next to nothing.
    _monitors() {
        const views = global.stage.peek_stage_views().map(view => [view.layout, view.get_scale()]);
        return Main.layoutManager.monitors.map(m => {
            const cx = m.x + m.width / 2, cy = m.y + m.height / 2;
            const view = views.find(([l]) =>
                cx >= l.x && cx < l.x + l.width && cy >= l.y && cy < l.y + l.height);
            const ratio = view && view[1] > 0 ? view[1] : 1;
            return {x: m.x, y: m.y, width: m.width, height: m.height,
                scale: global.display.get_monitor_scale(m.index), ratio};
        });
    }

    _monitorList() {
        return this._monitors().map(m => [m.x, m.y, m.width, m.height, m.scale, m.ratio]);
    }

    GetMonitorsAsync(params, invocation) {
        if (this._allowed(invocation))
            invocation.return_value(new GLib.Variant('(a(iiiidd))', [this._monitorList()]));
    }

    _monitorsChanged() {
        this._placeImage();
        const monitors = this._monitorList();
        const said = JSON.stringify(monitors);
        if (said === this._saidMonitors)
            return;
        this._saidMonitors = said;
        this._emit('MonitorsChanged', new GLib.Variant('(a(iiiidd))', [monitors]));
    }

    _monitorAt(x, y) {
        return this._monitors().find(m =>
            x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height) ?? null;
    }

    // The image's pixel at the anchor goes to the stage point `_at`, every image pixel on
    // one pixel of the monitor there: sized in that monitor's pixels, its corner on
    // the monitor's pixel grid.
    _placeImage() {
        if (!this._imageWidth)
            return;
        const [x, y] = this._at;
        const monitor = this._monitorAt(x, y);
        const ratio = monitor ? monitor.ratio : 1;
        const ox = monitor ? monitor.x : 0, oy = monitor ? monitor.y : 0;
        const left = ox + Math.round((x - ox) * ratio - this._anchor[0]) / ratio;
        const top = oy + Math.round((y - oy) * ratio - this._anchor[1]) / ratio;
        this._actor.set_size(this._imageWidth / ratio, this._imageHeight / ratio);
        this._actor.set_position(left, top);
    }

    // The pixels come through a file of exactly `stride` × `height` bytes, whose size is
    // known before a byte of it is read: a message of the bus, which arrives whole,
    // stays small.
    _readPixels(invocation, index, size) {
        const fds = invocation.get_message().get_unix_fd_list();
        if (!fds || index < 0 || index >= fds.get_length())
            throw new Error('no file of pixels');
        const fd = fds.get(index);
        try {
            // The mapping goes with the last reference to it (the wrapper's included).
            const file = GLib.MappedFile.new_from_fd(fd, false);
            const length = file.get_length();
            if (length !== size)
                throw new Error(`the file of pixels holds ${length} bytes, not ${size}`);
            return file.get_bytes();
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
            this._actor.set_content(this._contentFor(pixels, width, height, stride));
        } catch (e) {
            invocation.return_dbus_error(ERROR_INVALID, e.message);
            return;
        }
        this._follow = null;
        this._followMoved = false;
        this._imageWidth = width;
        this._imageHeight = height;
        this._anchor = [anchorX, anchorY];
        this._at = [x, y];
        this._placeImage();
        // Chrome added after enable() would otherwise cover the image.
        this._restack();
        this._showActor();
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
        this._follow = null;
        this._followMoved = false;
        this._at = [x, y];
        this._placeImage();
        invocation.return_value(null);
    }

    HideImageAsync(params, invocation) {
        if (!this._allowed(invocation))
            return;
        this._hideImage();
        invocation.return_value(null);
    }

    _hideImage() {
        this._follow = null;
        this._followMoved = false;
        this._imageWidth = 0;
        this._showActor();
    }

    // A content that shows `pixels`: one that holds them already, or the other one
    // given them.
    _contentFor(pixels, width, height, stride) {
        const [newer, older] = this._contents;
        const holds = c => c.width === width && c.height === height && c.stride === stride &&
            c.pixels.equal(pixels);
        if (older.pixels && holds(older))
            this._contents.reverse();
        else if (!newer.pixels || !holds(newer))
            this._contents.reverse();
        const chosen = this._contents[0];
        if (chosen.pixels && holds(chosen))
            return chosen.content;
        chosen.pixels = null;
        setImageData(chosen.content, pixels.toArray(), width, height, stride);
        Object.assign(chosen, {pixels, width, height, stride});
        return chosen.content;
    }

    // The program hands the image over while only the pointer moves: the pointer
    // positions `area` (the program's pixels) at which the same image only moves, and
    // how the program maps stage pixels to its own on the screen there (through
    // `origin` and `ratio`, for points in `device` and in `logical`). The first input
    // that breaks this is reported as ever, and the image is the program's again.
    FollowPointerAsync(params, invocation) {
        if (!this._allowed(invocation))
            return;
        const [pointer, anchor, centre, area, origin, ratio, logical, device] = params;
        const points = [...pointer, ...anchor, ...centre, ...area, ...origin];
        if (!points.every(v => inRange(v, -MAX_COORD, MAX_COORD)) || !(ratio >= 0.25 && ratio <= 16) ||
            logical.length > 16 || device.length > 16 || !this._imageWidth) {
            invocation.return_dbus_error(ERROR_INVALID,
                'positions at most 32767 pixels from the origin, a ratio of 0.25 to 16, ' +
                'at most 16 rectangles, an image shown');
            return;
        }
        // The image was drawn for the monitor under its anchor, at that monitor's scale:
        // on another monitor the program draws anew, whatever its own screens say
        // (XWayland may show it one screen across monitors of different scales).
        const monitor = this._monitorAt(this._at[0], this._at[1]);
        this._follow = {
            anchor: [anchor[0] - pointer[0], anchor[1] - pointer[1]],
            centre: [centre[0] - pointer[0], centre[1] - pointer[1]],
            area, origin, ratio, logical, device,
            monitor: monitor ? [monitor.x, monitor.y, monitor.width, monitor.height] : null,
        };
        this._followMoved = false;
        invocation.return_value(null);
    }

    StopFollowingAsync(params, invocation) {
        if (!this._allowed(invocation))
            return;
        // The moves followed since the last report are reported now, before the answer.
        if (this._follow && this._followMoved)
            this._emit('PointerChanged', new GLib.Variant('(iibbbu)', this._state));
        const moved = this._followMoved;
        this._follow = null;
        this._followMoved = false;
        const [x, y] = this._state ?? [0, 0];
        invocation.return_value(new GLib.Variant('(bii)', [moved, x, y]));
    }

    // What the program would draw for the pointer at stage point x, y: the same
    // image, its anchor mapped as the program maps it. False where it would draw anew.
    _followTo(x, y) {
        const f = this._follow;
        if (!inRects(f.device, x, y))
            return false;
        const [ox, oy] = f.origin;
        // Rounded as the program rounds: every value here is at or right of the origin.
        const px = ox + Math.round((x - ox) / f.ratio);
        const py = oy + Math.round((y - oy) / f.ratio);
        const [ax, ay] = [px + f.anchor[0], py + f.anchor[1]];
        const [ar, ab] = [f.area[0] + f.area[2], f.area[1] + f.area[3]];
        if (px < f.area[0] || px >= ar || py < f.area[1] || py >= ab ||
            !inRects(f.logical, ax, ay) ||
            !inRects(f.logical, px + f.centre[0], py + f.centre[1]))
            return false;
        const at = [ox + Math.round((ax - ox) * f.ratio), oy + Math.round((ay - oy) * f.ratio)];
        if (!f.monitor || !inRects([f.monitor], at[0], at[1]))
            return false;
        this._at = at;
        this._placeImage();
        this._followMoved = true;
        return true;
    }
};

// Pixels are premultiplied ARGB32 words in the machine's byte order (Qt's
// Format_ARGB32_Premultiplied): the program runs on the same machine. GNOME 48 and
// later want the Cogl context first.
const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
let setImageDataTakesContext = null;
function setImageData(content, pixels, width, height, stride) {
    const format = LITTLE_ENDIAN ? Cogl.PixelFormat.BGRA_8888_PRE : Cogl.PixelFormat.ARGB_8888_PRE;
    if (setImageDataTakesContext !== true) {
        try {
            content.set_data(pixels, format, width, height, stride);
            setImageDataTakesContext = false;
            return;
        } catch (e) {
            if (setImageDataTakesContext === false)
                throw e;
        }
    }
    const context = global.stage.context.get_backend().get_cogl_context();
    content.set_data(context, pixels, format, width, height, stride);
    setImageDataTakesContext = true;
}
