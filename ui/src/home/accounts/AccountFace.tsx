import { useEffect, useRef, useState, type MouseEvent } from 'react';
import type { AccountRecord } from './classes';

interface Props {
  account: AccountRecord;
  onStart: () => void;
  onEdit: () => void;
  onRemove: () => void;
}

/** One round face with its nick; a click starts the game, a right click opens the account's menu. */
export function AccountFace({ account, onStart, onEdit, onRemove }: Props) {
  const [menuAt, setMenuAt] = useState<{ x: number; y: number } | null>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!menuAt) return;
    const close = (event: Event) => {
      if (event instanceof KeyboardEvent && event.key !== 'Escape') return;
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
    setMenuAt({ x: event.clientX, y: event.clientY });
  };
  const choose = (action: () => void) => () => {
    setMenuAt(null);
    action();
  };

  return (
    <div className="w-[60px] shrink-0" title={`${account.name} (${account.artist})`}>
      <button
        type="button"
        onClick={onStart}
        onContextMenu={openMenu}
        className="block h-[60px] w-[60px] cursor-pointer overflow-hidden rounded-full border border-[#3f3f46]/50 bg-[#27272a]/40 p-0.5 transition-transform hover:scale-105"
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
          style={{ left: menuAt.x, top: menuAt.y }}
          className="fixed z-50 w-44 rounded-md border border-[#3f3f46] bg-[#18181b] p-1 text-sm shadow-lg"
        >
          <button role="menuitem" type="button" onClick={choose(onStart)} className="w-full rounded px-2 py-1.5 text-left text-[#4ade80] hover:text-[#86efac]">
            Iniciar Jogo
          </button>
          <div role="separator" className="my-1 h-px bg-[#3f3f46]" />
          <button role="menuitem" type="button" onClick={choose(onEdit)} className="w-full rounded px-2 py-1.5 text-left text-[#60a5fa] hover:text-[#93c5fd]">
            Editar Conta
          </button>
          <button role="menuitem" type="button" onClick={choose(onRemove)} className="w-full rounded px-2 py-1.5 text-left text-[#ef4444] hover:text-[#f87171]">
            Remover Conta
          </button>
        </div>
      )}
    </div>
  );
}
