import type { ReactNode } from 'react';

/** The sign-in screens' frame: the scene over the whole window and a blurred card with a heading. */
export function CenteredCard({ title, subtitle, children }: { title: string; subtitle: string; children: ReactNode }) {
  return (
    <div className="bg-scene flex min-h-screen w-full items-center justify-center">
      <div className="w-full max-w-md space-y-6 rounded-lg bg-black/60 p-8 backdrop-blur-xs">
        <div className="space-y-2 text-center">
          <h1 className="text-3xl font-bold tracking-tight text-white">{title}</h1>
          <p className="text-sm text-subtle">{subtitle}</p>
        </div>
        {children}
      </div>
    </div>
  );
}
