// The image the program drew, in the shell's own layer above every window and the
// shell's panels, below its modal dialogs; never reactive, so every press reaches the
// window beneath. Its pixel at the anchor goes to a stage point, every image pixel on
// one pixel of the monitor there.
function makeImageLayer({Clutter, Cogl, Main, St}) {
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

    return class ImageLayer {
        constructor(monitors) {
            this._monitors = monitors;
            // Two contents, reused: the ring and its flash, or the ring before and after a
            // chord hid it, are shown again without a new texture, and a new image
            // replaces the texture of the one shown longest ago, so that nothing waits
            // for the garbage collector.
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
        }

        destroy() {
            Main.layoutManager.screenShieldGroup.disconnect(this._shieldId);
            this._shieldId = 0;
            this._actor.destroy();
            this._actor = null;
            this._contents = null;
        }

        // Whether an image is shown, and where its anchor is (stage units).
        get shown() {
            return this._imageWidth > 0;
        }

        get at() {
            return this._at;
        }

        // Shows `pixels` (`stride` × `height` bytes) with its pixel `anchor` at `at`.
        show(pixels, width, height, stride, anchor, at) {
            this._actor.set_content(this._contentFor(pixels, width, height, stride));
            this._imageWidth = width;
            this._imageHeight = height;
            this._anchor = anchor;
            this._at = at;
            this.place();
            // Chrome added after enable() would otherwise cover the image.
            this._restack();
            this._showActor();
        }

        moveTo(at) {
            this._at = at;
            this.place();
        }

        hide() {
            this._imageWidth = 0;
            this._showActor();
        }

        // Above every window and the shell's panels, below its modal dialogs (a password
        // prompt, the log-out dialog) and whatever the shell puts above those. Restacking
        // redraws the whole stage even when nothing moves, and the shell keeps memory from
        // each such frame: only when something came between.
        _restack() {
            const dialogs = Main.layoutManager.modalDialogGroup;
            if (this._actor.get_next_sibling() !== dialogs)
                Main.layoutManager.uiGroup.set_child_below_sibling(this._actor, dialogs);
        }

        _showActor() {
            this._actor.visible = this._imageWidth > 0 &&
                !Main.layoutManager.screenShieldGroup.visible;
        }

        // The image's pixel at the anchor goes to the stage point `_at`, every image pixel
        // on one pixel of the monitor there: sized in that monitor's pixels, its corner on
        // the monitor's pixel grid.
        place() {
            if (!this._imageWidth)
                return;
            const [x, y] = this._at;
            const monitor = this._monitors.at(x, y);
            const ratio = monitor ? monitor.ratio : 1;
            const ox = monitor ? monitor.x : 0, oy = monitor ? monitor.y : 0;
            const left = ox + Math.round((x - ox) * ratio - this._anchor[0]) / ratio;
            const top = oy + Math.round((y - oy) * ratio - this._anchor[1]) / ratio;
            this._actor.set_size(this._imageWidth / ratio, this._imageHeight / ratio);
            this._actor.set_position(left, top);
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
    };
}
