import { fileURLToPath, URL } from 'node:url';
import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

// index.html preloads the UI's chunk (src/root.tsx), which the document's script imports only after the
// home screen's opening has been sent: the chunk is read meanwhile instead of after that script. The
// build fails when React finds its way into the document's script, which would hold the opening back.
function preloadRoot(): Plugin {
  return {
    name: 'preload-root',
    apply: 'build',
    generateBundle(_options, bundle) {
      const entry = Object.values(bundle).find((c) => c.type === 'chunk' && c.isEntry);
      const react = entry?.type === 'chunk' && Object.keys(entry.modules).find((id) => id.includes('/node_modules/react-dom/'));
      if (react) this.error(`the document's script must not hold React (${react}): import it from src/root.tsx's side`);
    },
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const root = Object.values(ctx.bundle ?? {}).find((c) => c.type === 'chunk' && c.facadeModuleId?.endsWith('/src/root.tsx'));
        if (!root) throw new Error('the root chunk is missing');
        return [{ tag: 'link', attrs: { rel: 'modulepreload', crossorigin: true, href: `/${root.fileName}` }, injectTo: 'head' }];
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), preloadRoot()],
  resolve: {
    alias: {
      '@settings': fileURLToPath(new URL('../config/settings.json', import.meta.url)),
      '@': fileURLToPath(new URL('./src', import.meta.url)),
    },
  },
  // The files are served from inside the executable, not over a network: two chunks (the document's
  // script and the UI) and one stylesheet, which index.html names, so nothing waits for a request
  // made only once a script has run.
  build: { outDir: 'dist', emptyOutDir: true, chunkSizeWarningLimit: 1024, cssCodeSplit: false },
  // The reference game service's CORS list knows this development origin (--dev-origins).
  server: { host: '127.0.0.1', port: 1420, strictPort: true, fs: { allow: ['..'] } },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./src/test/setup.ts'],
    css: false,
  },
});
