import { twMerge } from 'tailwind-merge';

/**
 * Joins class names, skipping the falsy ones; where two classes set the same property (a variant's
 * background and the caller's), the later one wins instead of whichever the style sheet lists last.
 */
export function cn(...classes: (string | false | null | undefined)[]): string {
  return twMerge(...classes);
}
