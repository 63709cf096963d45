import type { ReactNode } from 'react';
import { cn } from '@/components/ui/cn';
import { BackButton, type BackTarget } from './BackButton';
import { Sidebar } from './Sidebar';

export interface PageFrameProps {
  /** Dims the sidebar entries that must not be used while the game is being updated. */
  updateInProgress?: boolean;
  /** The back button row; pages with their own header row pass `header` instead. */
  back?: BackTarget;
  header?: ReactNode;
  children: ReactNode;
}

/**
 * The signed-in pages' layout. Below 768 px nothing shows; from 1024 px the sidebar takes one of
 * five equal columns.
 */
export function PageFrame({ updateInProgress = false, back, header, children }: PageFrameProps) {
  return (
    <div className="hidden min-h-screen w-full border-t md:block" data-testid="page-frame">
      <div className="grid min-h-screen lg:grid-cols-5">
        <aside className="bg-sidebar-art hidden min-h-[570px] lg:block">
          <Sidebar updateInProgress={updateInProgress} />
        </aside>
        {/* A page with its own header row is a column whose last part can keep to the window's bottom. */}
        <main className={cn('bg-scene h-full px-4 py-2 lg:col-span-4 lg:border-l lg:px-8', header !== undefined && 'flex flex-col')}>
          {back && <BackButton {...back} />}
          {header}
          {children}
        </main>
      </div>
    </div>
  );
}
