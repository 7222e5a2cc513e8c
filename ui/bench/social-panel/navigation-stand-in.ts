export async function goto(): Promise<void> {}
