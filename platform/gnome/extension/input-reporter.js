// The pointer, the modifiers and the buttons, whatever window is under the pointer:
// every input event is reported through `report` as the state after it, when that
// changed. While the program lets the image follow the pointer (follow()), a move that
// only moves the same image moves it here, in this frame, and is not reported.
function makeInputReporter({Clutter, Meta}) {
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

    function inRects(rects, x, y) {
        return rects.some(([rx, ry, w, h]) => x >= rx && x < rx + w && y >= ry && y < ry + h);
    }

    return class InputReporter {
        constructor(layer, monitors, report) {
            this._layer = layer;
            this._monitors = monitors;
            this._report = report;
            // The native back end's pointer mask has middle and right the other way round
            // from X11's; the buttons reported are X11's (bit 0 left, 1 middle, 2 right).
            this._swapMiddleRight = isNativeBackend();
            this._state = null;
            this._idleMonitor = null;
            this._watchId = 0;
            this._follow = null;
            this._followMoved = false;
        }

        // Reports from now on, from the state now.
        start() {
            this._state = this.readState(null);
            this._idleMonitor = global.backend.get_core_idle_monitor();
            this._armWatch();
        }

        stop() {
            if (this._watchId)
                this._idleMonitor.remove_watch(this._watchId);
            this._watchId = 0;
            this._idleMonitor = null;
        }

        get state() {
            return this._state;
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
                    if (this._idleMonitor)
                        this._armWatch();
                }
            });
        }

        _onInput() {
            const state = this.readState(Clutter.get_current_event());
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
            this._report(state);
        }

        // The state as it is once `event` has happened, or now. The seat's
        // state may already be ahead of the event being handled, as when a chord is
        // released before the shell gets to its presses: the event's own state is the
        // state at that event. Whether it includes the key or button that the event
        // presses or releases differs between backends, so that one is set or cleared.
        readState(event) {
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

        // The program hands the image over while only the pointer moves: the pointer
        // positions `area` (the program's pixels) at which the same image only moves, and
        // how the program maps stage pixels to its own on the screen there (through
        // `origin` and `ratio`, for points in `device` and in `logical`). The first input
        // that breaks this is reported as ever, and the image is the program's again.
        follow(pointer, anchor, centre, area, origin, ratio, logical, device) {
            // The image was drawn for the monitor under its anchor, at that monitor's scale:
            // on another monitor the program draws anew, whatever its own screens say
            // (XWayland may show it one screen across monitors of different scales).
            const monitor = this._monitors.at(this._layer.at[0], this._layer.at[1]);
            this._follow = {
                anchor: [anchor[0] - pointer[0], anchor[1] - pointer[1]],
                centre: [centre[0] - pointer[0], centre[1] - pointer[1]],
                area, origin, ratio, logical, device,
                monitor: monitor ? [monitor.x, monitor.y, monitor.width, monitor.height] : null,
            };
            this._followMoved = false;
        }

        // Ends following: whether the image moved since, the moves then reported first.
        stopFollowing() {
            if (this._follow && this._followMoved)
                this._report(this._state);
            const moved = this._followMoved;
            this.forgetFollowing();
            return moved;
        }

        // The program placed the image itself.
        forgetFollowing() {
            this._follow = null;
            this._followMoved = false;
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
            this._layer.moveTo(at);
            this._followMoved = true;
            return true;
        }
    };
}
