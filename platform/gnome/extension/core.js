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
const ERROR_INVALID = 'org.vidurara.Vidurara.Shell.Error.InvalidArgs';

// Largest image side and coordinate accepted: a ring is far smaller, and 16-bit
// coordinates are what windows have everywhere else.
const MAX_SIDE = 2048;
const MAX_COORD = 32767;

const INTERFACE_XML = `
<node>
  <interface name="org.vidurara.Vidurara.Shell">
    <method name="GetPointer">
      <arg type="i" name="x" direction="out"/>
      <arg type="i" name="y" direction="out"/>
      <arg type="b" name="control" direction="out"/>
      <arg type="b" name="shift" direction="out"/>
      <arg type="b" name="alt" direction="out"/>
      <arg type="u" name="buttons" direction="out"/>
    </method>
    <signal name="PointerChanged">
      <arg type="i" name="x"/>
      <arg type="i" name="y"/>
      <arg type="b" name="control"/>
      <arg type="b" name="shift"/>
      <arg type="b" name="alt"/>
      <arg type="u" name="buttons"/>
    </signal>
    <method name="GetMonitors">
      <arg type="a(iiiidd)" name="monitors" direction="out"/>
    </method>
    <signal name="MonitorsChanged">
      <arg type="a(iiiidd)" name="monitors"/>
    </signal>
    <method name="ShowImage">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
      <arg type="i" name="anchorX" direction="in"/>
      <arg type="i" name="anchorY" direction="in"/>
      <arg type="i" name="width" direction="in"/>
      <arg type="i" name="height" direction="in"/>
      <arg type="i" name="stride" direction="in"/>
      <arg type="ay" name="pixels" direction="in"/>
    </method>
    <method name="MoveImage">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
    </method>
    <method name="HideImage"/>
  </interface>
</node>`;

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

var ViduraraShellService = class {
    enable() {
        // The native back end's pointer mask has middle and right the other way round
        // from X11's; the buttons reported are X11's (bit 0 left, 1 middle, 2 right).
        this._swapMiddleRight = isNativeBackend();
        this._state = this._readState(null);

        // The stage views that tell the pixels per stage unit may follow the monitors
        // only later: the monitors are read again once the shell is idle, and said
        // each time they differ from what was said.
        this._saidMonitors = JSON.stringify(this.GetMonitors());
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

        this._actor = new Clutter.Actor({reactive: false, visible: false});
        this._imageWidth = 0;
        this._imageHeight = 0;
        this._anchor = [0, 0];
        this._at = [0, 0];
        this._actor.set_content_scaling_filters(Clutter.ScalingFilter.NEAREST,
            Clutter.ScalingFilter.NEAREST);
        Main.layoutManager.uiGroup.add_child(this._actor);
        this._imageOwner = null;
        this._ownerWatchId = 0;

        this._dbus = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
        this._nameId = Gio.bus_own_name(Gio.BusType.SESSION, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE,
            connection => {
                this._connection = connection;
                this._dbus.export(connection, OBJECT_PATH);
            }, null, null);

        // Every input event resets the core idle monitor, which calls a user-active
        // watch at once, while the event is being handled: no timer runs, and a press
        // is seen even when its release follows before the next report.
        this._idleMonitor = global.backend.get_core_idle_monitor();
        this._armWatch();
    }

    disable() {
        if (this._watchId) {
            this._idleMonitor.remove_watch(this._watchId);
            this._watchId = 0;
        }
        this._idleMonitor = null;
        Main.layoutManager.disconnect(this._monitorsChangedId);
        this._monitorsChangedId = 0;
        if (this._monitorsIdleId)
            GLib.source_remove(this._monitorsIdleId);
        this._monitorsIdleId = 0;
        this._forgetImageOwner();
        if (this._connection) {
            this._dbus.unexport();
            this._connection = null;
        }
        Gio.bus_unown_name(this._nameId);
        this._nameId = 0;
        this._dbus = null;
        this._actor.destroy();
        this._actor = null;
    }

    _armWatch() {
        // The watch fires once; a fault in one report must not end the reports.
        this._watchId = this._idleMonitor.add_user_active_watch(() => {
            this._watchId = 0;
            try {
                this._onInput();
            } finally {
                this._armWatch();
            }
        });
    }

    _onInput() {
        const state = this._readState(Clutter.get_current_event());
        if (state.every((value, i) => value === this._state[i]))
            return;
        this._state = state;
        if (this._connection)
            this._dbus.emit_signal('PointerChanged', new GLib.Variant('(iibbbu)', state));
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

    GetPointer() {
        return this._readState(null);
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

    GetMonitors() {
        return this._monitors().map(m => [m.x, m.y, m.width, m.height, m.scale, m.ratio]);
    }

    _monitorsChanged() {
        this._placeImage();
        const monitors = this.GetMonitors();
        const said = JSON.stringify(monitors);
        if (said === this._saidMonitors || !this._connection)
            return;
        this._saidMonitors = said;
        this._dbus.emit_signal('MonitorsChanged', new GLib.Variant('(a(iiiidd))', [monitors]));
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

    ShowImageAsync(params, invocation) {
        const [x, y, anchorX, anchorY, width, height, stride, pixels] = params;
        if (!inRange(x, -MAX_COORD, MAX_COORD) || !inRange(y, -MAX_COORD, MAX_COORD) ||
            !inRange(width, 1, MAX_SIDE) || !inRange(height, 1, MAX_SIDE) ||
            !inRange(anchorX, 0, width) || !inRange(anchorY, 0, height) ||
            !inRange(stride, width * 4, width * 4 + 64) ||
            pixels.length !== stride * height) {
            invocation.return_dbus_error(ERROR_INVALID,
                `an image of 1 to ${MAX_SIDE} pixels a side, rows of 4 bytes a pixel ` +
                `and at most 64 more, its anchor inside it, at most ${MAX_COORD} pixels ` +
                'from the origin');
            return;
        }
        const content = St.ImageContent.new_with_preferred_size(width, height);
        try {
            setImageData(content, pixels, width, height, stride);
        } catch (e) {
            invocation.return_dbus_error(ERROR_INVALID, e.message);
            return;
        }
        this._actor.set_content(content);
        this._imageWidth = width;
        this._imageHeight = height;
        this._anchor = [anchorX, anchorY];
        this._at = [x, y];
        this._placeImage();
        // Chrome added after enable() would otherwise cover the image.
        Main.layoutManager.uiGroup.set_child_above_sibling(this._actor, null);
        this._actor.show();
        this._watchImageOwner(invocation.get_sender());
        invocation.return_value(null);
    }

    MoveImageAsync(params, invocation) {
        const [x, y] = params;
        if (!inRange(x, -MAX_COORD, MAX_COORD) || !inRange(y, -MAX_COORD, MAX_COORD)) {
            invocation.return_dbus_error(ERROR_INVALID,
                `a position at most ${MAX_COORD} pixels from the origin`);
            return;
        }
        this._at = [x, y];
        this._placeImage();
        invocation.return_value(null);
    }

    HideImageAsync(params, invocation) {
        this._hideImage();
        invocation.return_value(null);
    }

    _hideImage() {
        this._actor.hide();
        this._actor.set_content(null);
        this._imageWidth = 0;
        this._forgetImageOwner();
    }

    // A program that ends or crashes without hiding its image takes it along.
    _watchImageOwner(sender) {
        if (sender === this._imageOwner)
            return;
        this._forgetImageOwner();
        if (!sender || !this._connection)
            return;
        this._imageOwner = sender;
        this._ownerWatchId = Gio.bus_watch_name_on_connection(this._connection, sender,
            Gio.BusNameWatcherFlags.NONE, null, () => this._hideImage());
    }

    _forgetImageOwner() {
        if (this._ownerWatchId)
            Gio.bus_unwatch_name(this._ownerWatchId);
        this._ownerWatchId = 0;
        this._imageOwner = null;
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
