// The font style sheet chosen by the build (bundled or remote).
declare module '$fonts';
