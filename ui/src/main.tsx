// The document's script. It holds only what the home screen's opening needs (the updater and the
// bridge): a document that opens on the home screen sends the opening's host work (the manifest's
// request first of all) before the rest of the UI, most of the code, is even evaluated. The UI follows
// in its own chunk (root.tsx).
import { openHomeEarly } from '@/home/homeOpening';
import '@/index.css';

openHomeEarly();
void import('@/root').then(({ renderRoot }) => renderRoot());
