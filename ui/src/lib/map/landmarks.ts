// The landmark models: small textured buildings and mountains that stand on the terrain of eight
// regions once the camera comes close. Placement is plain data and arithmetic; loading lives with
// the scene.

export type LandmarkModel = {
  /** Where the site stands (map units). */
  px: number;
  py: number;
  model: string;
  texture: string;
  /** Map-plane offset east (x) and north (z), and the lift above the terrain (y), in map units. */
  offsetX: number;
  offsetY: number;
  offsetZ: number;
  /** Turn about the model's own up axis (radians) and uniform scale. */
  rotY: number;
  scale: number;
  /** Radians added to the turn every frame, for models that revolve. */
  spin: number | null;
};

const model = (
  px: number,
  py: number,
  name: string,
  texture: string,
  offsetX: number,
  offsetY: number,
  offsetZ: number,
  rotY: number,
  scale: number,
  spin: number | null = null,
): LandmarkModel => ({ px, py, model: name, texture, offsetX, offsetY, offsetZ, rotY, scale, spin });

/** In site order; the three Ixaocan models make one site. */
export const LANDMARKS: readonly LandmarkModel[] = [
  model(-215, 399, 'frostguard.obj', 'frostguard.jpg', 11, 28, 15, 0, 7),
  model(-5, 110, 'immortal-bastion.obj', 'immortal-bastion.jpg', 7, 15, 7, 0, 10),
  model(-456, 37, 'demacia-city-landmark.obj', 'demacia-city-landmark.jpg', 0, 12, 13, 0, 7),
  model(480, 240, 'placidium.obj', 'placidium.png', 16, 10, 14, 0, 8),
  model(3, -416, 'sun-disc.obj', 'sun-disc.jpg', 4, 20, 5, 0, 9),
  model(-201, -424, 'mount-targon.obj', 'mount-targon.png', 0, 10, -13, -1.57, 6),
  model(333, -382, 'ixaocan_ground.obj', 'ixaocan_shadow.png', 0, 15, 4.25, -0.785398, 6),
  model(333, -382, 'ixaocan.obj', 'ixaocan.png', 0, 15, 4.25, -0.785398, 6),
  model(333, -382, 'ixaocan_orbs.obj', 'ixaocan.png', 0, 15, 4.25, -0.785398, 6, 0.001),
  model(270, -537, 'the-void.obj', 'the-void.jpg', -7, 17, 0, 0, 10),
];

export const LANDMARK_DIR = '/map-assets/landmarks/';

export type Placement = {
  position: [number, number, number];
  /** Euler angles in three.js's default XYZ order: the y turn acts first in the model's frame. */
  rotation: [number, number, number];
  scale: number;
};

/**
 * Where a model stands in the map group: its up axis (model y) becomes the map's z, its +z side
 * faces south before its own turn, and it stands `offsetY` above the terrain at its foot.
 */
export function placeLandmark(m: LandmarkModel, heightAt: (x: number, y: number) => number): Placement {
  const x = m.px + m.offsetX;
  const y = m.py + m.offsetZ;
  return { position: [x, y, heightAt(x, y) + m.offsetY], rotation: [Math.PI / 2, m.rotY, 0], scale: m.scale };
}
