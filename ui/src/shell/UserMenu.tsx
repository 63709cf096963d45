import { Key, LogOut, User, Users } from 'lucide-react';
import { useNavigate } from 'react-router-dom';
import { Avatar, AvatarFallback, AvatarImage } from '@/components/ui/avatar';
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '@/components/ui/dropdown-menu';
import { config } from '@/config';

export interface MenuUser {
  name?: string;
  email?: string;
}

export function avatarAddress(name: string): string {
  return `${config.avatarUrl}/api/?name=${encodeURIComponent(name)}&background=random`;
}

/** The letter shown until (or instead of) the avatar image: the name's first character. */
export function avatarInitial(name: string): string {
  return Array.from(name)[0]?.toUpperCase() ?? '';
}

export function UserMenu({ user, onSignOut }: { user: MenuUser; onSignOut: () => void }) {
  const navigate = useNavigate();
  const name = user.name ?? '';
  return (
    <DropdownMenu>
      <DropdownMenuTrigger className="flex cursor-pointer items-center gap-2 rounded-md outline-none focus-visible:ring-1 focus-visible:ring-ring">
        <Avatar className="h-8 w-8">
          <AvatarImage src={avatarAddress(name)} alt={name} />
          <AvatarFallback>{avatarInitial(name)}</AvatarFallback>
        </Avatar>
        <span className="text-sm font-medium text-white">{name}</span>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="w-56">
        <DropdownMenuLabel>Minha Conta</DropdownMenuLabel>
        <DropdownMenuSeparator />
        <DropdownMenuItem disabled>
          <User />
          {user.email ?? ''}
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={() => navigate('/change-password')}>
          <Key />
          Alterar Senha
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={() => navigate('/account/sessions')}>
          <Users />
          Gerenciar Sessões
        </DropdownMenuItem>
        <DropdownMenuSeparator />
        <DropdownMenuItem className="text-error hover:text-error-hover focus:text-error-hover" onSelect={onSignOut}>
          <LogOut />
          Sair
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
