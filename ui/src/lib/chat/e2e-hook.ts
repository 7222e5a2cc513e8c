// TEMPORARY: lets the browser tests open conversations until the social panel's buttons exist.
// Only built in when VITE_KORVANE_E2E_CHAT is 1; remove together with its import.
import { chatStore } from '$lib/core/chat-store';

if (import.meta.env.VITE_KORVANE_E2E_CHAT === '1') (window as unknown as { __korvaneChat: typeof chatStore }).__korvaneChat = chatStore;
