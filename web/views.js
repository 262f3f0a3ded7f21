// The result's views: the result alone, the input (before), a wipe (the
// input left of a divider dragged across, the result right of it), blink
// (the two in turn) and side by side; sized at the display's proportions,
// by the zoom chosen or, by default, as large as fits in whole steps up to
// 2x (smaller than 1x, smoothly, where not even that fits).
const kBlinkMs = 700;
const kFitMost = 2;
const kNarrowShare = 0.55;  // of the screen's height, for the pinned result on a narrow screen
const kMarginPx = 16;       // above and below the result's box on a wide screen
const kBelowPx = 70;        // the caption and the line under the picture
const kGapPx = 12;          // between two pictures side by side (.pictures's gap)

// The input (88 columns) and the result (with its swatches) as one picture
// of 88 columns: the input's columns left of `wipeAt`, the result's from it.
function wiped(input, result, wipeAt) {
    const out = new ImageData(input.width, input.height);
    for (let y = 0; y < input.height; ++y) {
        const row = y * input.width * 4, resultRow = y * result.width * 4;
        out.data.set(input.data.subarray(row, row + wipeAt * 4), row);
        out.data.set(result.data.subarray(resultRow + wipeAt * 4, resultRow + input.width * 4), row + wipeAt * 4);
    }
    return out;
}

export function makeViews({ $, lines, pictureWidth, aspect }) {
    const views = { mode: 'result', wipeAt: pictureWidth / 2, blinkInput: false, blinkTimer: 0, input: null, result: null };
    const canvas = $('result-view'), inputCanvas = $('input-view');

    // The CSS pixels one picture pixel takes at zoom 1: the display's
    // proportions, the longer side 2 px.
    const unit = () => {
        const [w, h] = aspect();
        return [(w / Math.max(w, h)) * 2, (h / Math.max(w, h)) * 2];
    };

    // The scale for the zoom chosen, or for "fit" the largest whole step up
    // to kFitMost for which `columns` (of all the `pieces` of pictures shown
    // side by side) fit in the room the result has.
    function scale(columns, pieces) {
        const zoom = Number($('zoom').value);
        if (zoom > 0) return zoom;
        const [uw, uh] = unit();
        const section = $('result'), room = $('pictures').getBoundingClientRect();
        const styles = getComputedStyle(section);
        const narrow = matchMedia('(max-width: 760px)').matches;
        const width = section.clientWidth - parseFloat(styles.paddingLeft) - parseFloat(styles.paddingRight) -
            (pieces - 1) * kGapPx;
        // Pinned on a narrow screen, the result leaves the rest of it to the controls.
        const height = (narrow ? kNarrowShare * innerHeight : innerHeight - kMarginPx) -
            (room.top - section.getBoundingClientRect().top) - kBelowPx;
        const most = Math.min(width / (columns * uw), height / (lines * uh));
        for (let step = kFitMost; step >= 1; --step) if (step <= most) return step;
        return Math.max(0.25, most);
    }

    function place(target, columns, all, pieces) {
        const [uw, uh] = unit();
        const s = scale(all, pieces);
        target.style.width = `${columns * uw * s}px`;
        target.style.height = `${lines * uh * s}px`;
        // Whole steps keep every pixel square-edged; below 1x the browser's
        // smoothing shows the picture better than dropped rows.
        target.classList.toggle('pixelated', s >= 1);
    }

    function stopBlink() {
        clearInterval(views.blinkTimer);
        views.blinkTimer = 0;
    }

    // Draws the view chosen of what there is (nothing before a result).
    function draw() {
        const { mode, input, result } = views;
        const swatches = $('swatches').checked;
        if (mode === 'blink' && !views.blinkTimer) {
            views.blinkTimer = setInterval(() => { views.blinkInput = !views.blinkInput; draw(); }, kBlinkMs);
        } else if (mode !== 'blink') {
            stopBlink();
        }
        const showInput = mode === 'input' || (mode === 'blink' && views.blinkInput);
        let image = null, caption = 'Result';
        if (showInput) {
            image = input;
            caption = 'Before: the photo as it goes in';
        } else if (mode === 'wipe') {
            image = input && result ? wiped(input, result, views.wipeAt) : null;
            caption = 'Before | after: drag the divider';
        } else {
            image = result;
        }
        const columns = showInput || mode === 'wipe' || !swatches ? pictureWidth : result?.width ?? pictureWidth;
        canvas.width = columns;
        canvas.height = lines;
        const context = canvas.getContext('2d');
        context.clearRect(0, 0, columns, lines);
        if (image) context.putImageData(image, 0, 0, 0, 0, columns, lines);
        canvas.dataset.showing = showInput ? 'input' : mode === 'wipe' ? 'wipe' : 'result';
        $('result-caption').textContent = caption;

        const side = mode === 'side';
        $('input-figure').hidden = !side;
        inputCanvas.getContext('2d').clearRect(0, 0, pictureWidth, lines);
        if (side && input) inputCanvas.getContext('2d').putImageData(input, 0, 0);
        const all = columns + (side ? pictureWidth : 0);
        place(canvas, columns, all, side ? 2 : 1);
        place(inputCanvas, pictureWidth, all, 2);

        $('wipe-control').hidden = mode !== 'wipe';
        $('wipe-frame').classList.toggle('wiping', mode === 'wipe');
        const line = $('wipe-line');
        line.hidden = mode !== 'wipe';
        line.style.left = `${(views.wipeAt / pictureWidth) * 100}%`;
    }

    function setWipe(at) {
        views.wipeAt = Math.max(0, Math.min(pictureWidth, Math.round(at)));
        $('wipe').value = String(views.wipeAt);
        draw();
    }

    // The divider follows a pointer pressed on the picture (mouse, pen or finger).
    const frame = $('wipe-frame');
    let dragging = null;
    const follow = (e) => {
        const box = canvas.getBoundingClientRect();
        setWipe(((e.clientX - box.left) / box.width) * pictureWidth);
    };
    frame.addEventListener('pointerdown', (e) => {
        if (views.mode !== 'wipe') return;
        dragging = e.pointerId;
        frame.setPointerCapture(e.pointerId);
        follow(e);
    });
    frame.addEventListener('pointermove', (e) => { if (dragging === e.pointerId) follow(e); });
    const up = (e) => { if (dragging === e.pointerId) dragging = null; };
    frame.addEventListener('pointerup', up);
    frame.addEventListener('pointercancel', up);
    $('wipe').addEventListener('input', () => setWipe(Number($('wipe').value)));
    $('compare').addEventListener('change', () => {
        views.mode = $('compare').value;
        views.blinkInput = false;
        draw();
    });
    for (const id of ['zoom', 'swatches']) $(id).addEventListener('change', draw);
    addEventListener('resize', draw);

    return {
        draw,
        // What the views show: the input as ImageData (88 columns), the
        // result's (with its swatches); null for none.
        show(input, result) {
            views.input = input;
            views.result = result;
            draw();
        },
    };
}
