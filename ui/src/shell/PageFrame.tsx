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
    <div className="hidden w-full md:block" data-testid="page-frame">
      {/* The top border is inside the window's height: one pixel more made every page scroll by one pixel,
          and the scroll bar that came with it was drawn again at each change of the page. */}
      {/* The frame is exactly the window's height, its top border inside it: the window never scrolls.
          A page taller than the window scrolls inside the main column, which has a fixed height rather
          than the grid row's: sized by the row, the column was laid out and repainted whole each time
          any text in it changed, ten times a second during an update. */}
      <div className="grid h-screen border-t lg:grid-cols-5">
        <aside className="bg-sidebar-art hidden min-h-[570px] overflow-hidden lg:block">
          <Sidebar updateInProgress={updateInProgress} />
        </aside>
        {/* A page with its own header row (the home screen) is a column whose last part keeps to the
            window's bottom. */}
        <main
          className={cn(
            'bg-scene h-[calc(100vh-1px)] overflow-y-auto px-4 py-2 lg:col-span-4 lg:border-l lg:px-8',
            header !== undefined && 'flex flex-col',
          )}
        >
          {back && <BackButton {...back} />}
          {header}
          {children}
        </main>
      </div>
    </div>
  );
}
