import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import type { AccountRecord } from './classes';

interface Props {
  account: AccountRecord;
  onStart: () => void;
  onEdit: () => void;
  onRemove: () => void;
}

/** The keys that open a context menu from the keyboard. */
const opensMenu = (event: KeyboardEvent) => event.key === 'ContextMenu' || (event.shiftKey && event.key === 'F10');

/**
 * One round face with its nick; a click (or Enter, Space) starts the game, a right click (or the menu
 * key, Shift+F10) opens the account's menu, whose items the arrow keys move through.
 */
export function AccountFace({ account, onStart, onEdit, onRemove }: Props) {
  const [menuAt, setMenuAt] = useState<{ x: number; y: number } | null>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const faceRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!menuAt) return;
    menuRef.current?.querySelector('button')?.focus();
    const close = (event: Event) => {
      if (event instanceof KeyboardEvent) {
        if (event.key !== 'Escape') return;
        faceRef.current?.focus();
      }
      if (event.type === 'mousedown' && menuRef.current?.contains(event.target as Node)) return;
      setMenuAt(null);
    };
    document.addEventListener('mousedown', close);
    document.addEventListener('keydown', close);
    return () => {
      document.removeEventListener('mousedown', close);
      document.removeEventListener('keydown', close);
    };
  }, [menuAt]);

  const openMenu = (event: MouseEvent) => {
    event.preventDefault();
    // From the keyboard the event has no pointer position: the menu opens under the face.
    const face = faceRef.current?.getBoundingClientRect();
    const fromKeyboard = event.clientX === 0 && event.clientY === 0 && face !== undefined;
    setMenuAt(fromKeyboard ? { x: face.left, y: face.bottom } : { x: event.clientX, y: event.clientY });
  };
  const openMenuFromKey = (event: KeyboardEvent) => {
    if (!opensMenu(event)) return;
    event.preventDefault();
    const face = event.currentTarget.getBoundingClientRect();
    setMenuAt({ x: face.left, y: face.bottom });
  };
  const moveInMenu = (event: KeyboardEvent) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const items = [...(menuRef.current?.querySelectorAll<HTMLButtonElement>('[role=menuitem]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    items[(at + (event.key === 'ArrowDown' ? 1 : items.length - 1)) % items.length]?.focus();
  };
  const choose = (action: () => void) => () => {
    setMenuAt(null);
    action();
  };

  return (
    <div className="w-[60px] shrink-0" title={`${account.name} (${account.artist})`}>
      <button
        ref={faceRef}
        type="button"
        aria-label={`Iniciar o jogo com ${account.name}`}
        onClick={onStart}
        onContextMenu={openMenu}
        onKeyDown={openMenuFromKey}
        className="block h-[60px] w-[60px] cursor-pointer overflow-hidden rounded-full border border-[#3f3f46]/50 bg-[#27272a]/40 p-0.5 transition-transform hover:scale-105 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
      >
        {account.cover ? (
          <img src={account.cover} alt={account.name} className="h-full w-full rounded-full object-cover" />
        ) : (
          <span role="img" aria-label={account.name} className="block h-full w-full rounded-full" />
        )}
      </button>
      <p className="mt-1 truncate text-center text-[8px] font-semibold text-[#a1a1aa]">{account.name}</p>
      {menuAt && (
        <div
          ref={menuRef}
          role="menu"
          aria-label={`Conta ${account.name}`}
          onKeyDown={moveInMenu}
          style={{ left: menuAt.x, top: menuAt.y }}
          className="fixed z-50 w-44 rounded-md border border-[#3f3f46] bg-[#18181b] p-1 text-sm shadow-lg"
        >
          <button role="menuitem" type="button" onClick={choose(onStart)} className={menuItem + ' text-[#4ade80] hover:text-[#86efac]'}>
            Iniciar Jogo
          </button>
          <div role="separator" className="my-1 h-px bg-[#3f3f46]" />
          <button role="menuitem" type="button" onClick={choose(onEdit)} className={menuItem + ' text-[#60a5fa] hover:text-[#93c5fd]'}>
            Editar Conta
          </button>
          <button role="menuitem" type="button" onClick={choose(onRemove)} className={menuItem + ' text-[#ef4444] hover:text-[#f87171]'}>
            Remover Conta
          </button>
        </div>
      )}
    </div>
  );
}

const menuItem = 'w-full rounded px-2 py-1.5 text-left focus-visible:bg-[#27272a] focus-visible:outline-none';
