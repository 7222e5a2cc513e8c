import { describe, expect, it, vi } from 'vitest';
import { workerReader, type ReadReply, type ReadRequest } from './worker-reader';

/** A worker the test answers by hand. */
class FakeWorker {
  inbox: ReadRequest<string>[] = [];
  terminated = false;
  onmessage: ((event: { data: ReadReply<string> }) => void) | null = null;
  onerror: ((event: { preventDefault(): void }) => void) | null = null;
  postMessage(message: ReadRequest<string>) {
    this.inbox.push(message);
  }
  terminate() {
    this.terminated = true;
  }
  answer(reply: ReadReply<string>) {
    this.onmessage?.({ data: reply });
  }
  die() {
    this.onerror?.({ preventDefault() {} });
  }
}

/** A page read that records what it was asked and how many ran at once. */
function pageReads() {
  const asked: string[] = [];
  let running = 0;
  let most = 0;
  const read = async (arg: string) => {
    asked.push(arg);
    running++;
    most = Math.max(most, running);
    await new Promise((r) => setTimeout(r, 1));
    running--;
    if (arg === 'broken') throw new Error('broken');
    return `page:${arg}`;
  };
  return { read, asked, most: () => most };
}

const noWorker = () => {
  throw new Error('no workers here');
};

describe('worker reader', () => {
  it('reads on the page, one at a time and in order, where no worker starts', async () => {
    const page = pageReads();
    const reader = workerReader(noWorker as () => Worker, page.read);
    const results = await Promise.allSettled(['a', 'broken', 'c'].map((x) => reader.read(x)));
    expect(results.map((r) => (r.status === 'fulfilled' ? r.value : 'failed'))).toEqual(['page:a', 'failed', 'page:c']);
    expect(page.asked).toEqual(['a', 'broken', 'c']);
    expect(page.most()).toBe(1);
  });

  it('answers from the worker; a failed read rejects, or goes to the page when asked to', async () => {
    for (const retryOnPage of [false, true]) {
      const worker = new FakeWorker();
      const page = pageReads();
      const reader = workerReader(() => worker as unknown as Worker, page.read, { retryOnPage });
      const first = reader.read('a');
      const second = reader.read('b');
      expect(worker.inbox.map((m) => m.arg)).toEqual(['a', 'b']);
      worker.answer({ id: worker.inbox[1].id, ok: false });
      worker.answer({ id: worker.inbox[0].id, ok: true, value: 'worker:a' });
      // An answer to nothing that is open (a stray or repeated id) changes nothing.
      worker.answer({ id: worker.inbox[0].id, ok: true, value: 'again' });
      await expect(first).resolves.toBe('worker:a');
      if (retryOnPage) await expect(second).resolves.toBe('page:b');
      else await expect(second).rejects.toThrow();
      expect(page.asked).toEqual(retryOnPage ? ['b'] : []);
    }
  });

  it('hands open and later reads to the page when the worker dies', async () => {
    const worker = new FakeWorker();
    const page = pageReads();
    const reader = workerReader(() => worker as unknown as Worker, page.read);
    const open = reader.read('a');
    worker.die();
    expect(worker.terminated).toBe(true);
    const later = reader.read('b');
    await expect(open).resolves.toBe('page:a');
    await expect(later).resolves.toBe('page:b');
    expect(worker.inbox).toHaveLength(1);
  });

  it('close ends the worker, rejects what is open and stops page reads', async () => {
    const worker = new FakeWorker();
    const reader = workerReader(() => worker as unknown as Worker, pageReads().read);
    const open = reader.read('a');
    reader.close();
    expect(worker.terminated).toBe(true);
    await expect(open).rejects.toMatchObject({ name: 'AbortError' });
    await expect(reader.read('b')).rejects.toMatchObject({ name: 'AbortError' });

    // A page read that only ends when it is aborted.
    const asked: string[] = [];
    const hanging = (arg: string, signal: AbortSignal) =>
      new Promise<string>((_resolve, reject) => {
        asked.push(arg);
        signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
      });
    const onPage = workerReader(noWorker as () => Worker, hanging);
    const running = onPage.read('a');
    const queued = onPage.read('b');
    await vi.waitFor(() => expect(asked).toEqual(['a']));
    onPage.close();
    await expect(running).rejects.toMatchObject({ name: 'AbortError' });
    await expect(queued).rejects.toMatchObject({ name: 'AbortError' });
    expect(asked).toEqual(['a']);
  });
});
