// The fog layer's alpha comes from one channel of its mask image, less a fixed threshold: over the
// continent the mask stays below it and the fog adds nothing. The fog plane is therefore drawn in
// cells, leaving out those in which (and around which) no pixel reaches the threshold.

/** Green values at or below this add no fog (the shader subtracts 0.2 and clamps at zero). */
export const FOG_THRESHOLD = 51;
/** Decoders may round a JPEG's pixels a little differently; cells are kept with this much to spare. */
export const FOG_SPARE = 8;

/**
 * Which cells of a `cols` × `rows` grid over an image (one byte per pixel, row 0 north) can show
 * fog: those holding a pixel above the threshold, less the spare, and their eight neighbours. The
 * fog texture repeats, so neighbours wrap around the edges like the texture's filtering does.
 */
export function fogCells(values: Uint8Array, width: number, height: number, cols: number, rows: number): Uint8Array {
  const min = FOG_THRESHOLD - FOG_SPARE;
  const hit = new Uint8Array(cols * rows);
  for (let y = 0; y < height; y++) {
    const row = Math.min(rows - 1, Math.floor((y * rows) / height));
    for (let x = 0; x < width; x++) {
      if (values[y * width + x] > min) hit[row * cols + Math.min(cols - 1, Math.floor((x * cols) / width))] = 1;
    }
  }
  const keep = new Uint8Array(cols * rows);
  for (let row = 0; row < rows; row++)
    for (let col = 0; col < cols; col++) {
      if (!hit[row * cols + col]) continue;
      for (let dr = -1; dr <= 1; dr++) for (let dc = -1; dc <= 1; dc++) keep[((row + dr + rows) % rows) * cols + ((col + dc + cols) % cols)] = 1;
    }
  return keep;
}
