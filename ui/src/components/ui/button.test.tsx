import { render, screen } from '@testing-library/react';
import { expect, test } from 'vitest';
import { Button } from './button';

test("a caller's colours replace the variant's instead of competing with them", () => {
  render(
    <Button className="w-full bg-action text-white hover:bg-action-hover" disabled={false}>
      Entrar
    </Button>,
  );
  const classes = screen.getByRole('button', { name: 'Entrar' }).className.split(' ');
  expect(classes).toEqual(expect.arrayContaining(['bg-action', 'text-white', 'hover:bg-action-hover', 'h-9']));
  expect(classes).not.toEqual(expect.arrayContaining(['bg-primary']));
  expect(classes.filter((c) => c.startsWith('text-') && c !== 'text-sm')).toEqual(['text-white']);
});
