import { useEffect } from 'react';
import { roomTexts } from './roomTexts';

/** "room — product" while the room is shown; the product name alone again when it goes. */
export function useDocumentTitle(room: string, productName: string): void {
  useEffect(() => {
    document.title = room + roomTexts.titleSeparator + productName;
    return () => {
      document.title = productName;
    };
  }, [room, productName]);
}
