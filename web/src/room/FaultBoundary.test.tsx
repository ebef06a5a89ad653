import { render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { FaultBoundary } from './FaultBoundary';

// React reports a caught fault on the console and, in development, as a window error.
const quiet = (event: ErrorEvent) => event.preventDefault();
beforeEach(() => {
  window.addEventListener('error', quiet);
});
afterEach(() => {
  window.removeEventListener('error', quiet);
  vi.restoreAllMocks();
});

function Faulty(): never {
  throw new TypeError('Objects are not valid as a React child');
}

test('a fault in one part leaves that part empty and the others drawn', () => {
  render(
    <div data-testid="stage">
      <FaultBoundary>
        <p>Сцена</p>
      </FaultBoundary>
      <FaultBoundary>
        <div data-testid="chat">
          <Faulty />
        </div>
      </FaultBoundary>
    </div>,
  );
  expect(screen.getByTestId('stage')).toHaveTextContent('Сцена');
  expect(screen.queryByTestId('chat')).toBeNull();
});

test('mounted afresh after a fault it draws its part again', () => {
  const { rerender } = render(<FaultBoundary key="first"><Faulty /></FaultBoundary>);
  rerender(<FaultBoundary key="second"><p>Чат</p></FaultBoundary>);
  expect(screen.getByText('Чат')).toBeInTheDocument();
});
