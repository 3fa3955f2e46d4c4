// A 36 px text field with a magnifier at its left.
import type { InputHTMLAttributes } from 'react';
import { Icon } from './icons';

export function SearchInput({ className, ...rest }: InputHTMLAttributes<HTMLInputElement>) {
  return (
    <label className={`qv-search${className ? ` ${className}` : ''}`}>
      <Icon name="search" size={14} />
      <input type="search" {...rest} />
    </label>
  );
}
