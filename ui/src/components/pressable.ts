import type { KeyboardEvent } from 'react';

/**
 * What an element that is not a button needs to act as one: a place in the Tab order, the click, and
 * Enter or Space from the keyboard (Space without scrolling the page).
 */
export function pressable(onPress: () => void) {
  return {
    tabIndex: 0,
    onClick: onPress,
    onKeyDown: (event: KeyboardEvent) => {
      if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
      event.preventDefault();
      onPress();
    },
  };
}
