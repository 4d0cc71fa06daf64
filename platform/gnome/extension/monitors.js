// The monitors as the program needs them, read when asked: each one's place in stage
// units, the scale GNOME gives it and its pixels per stage unit. `changed` is called at
// each change of the layout; changedSinceSaid() tells whether the list differs from the
// one said last.
function makeMonitors({GLib, Main}) {
    return class Monitors {
        constructor(changed) {
            // The stage views that tell the pixels per stage unit may follow the
            // monitors only later: the monitors are read again once the shell is idle.
            this._saidMonitors = JSON.stringify(this.list());
            this._monitorsIdleId = 0;
            this._monitorsChangedId = Main.layoutManager.connect('monitors-changed', () => {
                changed();
                if (!this._monitorsIdleId) {
                    this._monitorsIdleId = GLib.idle_add(GLib.PRIORITY_LOW, () => {
                        this._monitorsIdleId = 0;
                        changed();
                        return GLib.SOURCE_REMOVE;
                    });
                }
            });
        }

        destroy() {
            Main.layoutManager.disconnect(this._monitorsChangedId);
            this._monitorsChangedId = 0;
            if (this._monitorsIdleId)
                GLib.source_remove(this._monitorsIdleId);
            this._monitorsIdleId = 0;
        }

        // A stage view per monitor draws it; the view's scale is the monitor's pixels per
        // stage unit (the monitor's scale in the logical layout, 1 in the physical one).
        // Read when needed: the views come after the extension is enabled, and a few
        // monitors cost next to nothing.
        monitors() {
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

        list() {
            return this.monitors().map(m => [m.x, m.y, m.width, m.height, m.scale, m.ratio]);
        }

        // The list when it differs from the one said last, which it becomes; else null.
        changedSinceSaid() {
            const monitors = this.list();
            const said = JSON.stringify(monitors);
            if (said === this._saidMonitors)
                return null;
            this._saidMonitors = said;
            return monitors;
        }

        at(x, y) {
            return this.monitors().find(m =>
                x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height) ?? null;
        }
    };
}
